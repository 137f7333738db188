// The window's keyboard: the record keys from every control, the shortcuts of
// the file commands, the Tab order, and the value fields filled again after
// an open command that read nothing.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QtTest>

#include "form_fixture.h"
#include "viewer/chart/channel_chart.h"

using kestavon::OpenDialogOutcome;
using kestavon::testing::Fill;
using kestavon::testing::FormFixture;
using kestavon::testing::Position;
using kestavon::testing::Scroll;
using kestavon::testing::Value;

namespace {

// Keys and shortcuts go to the active window's focus: the window is shown
// and activated first.
bool ShowActive(const FormFixture& f) {
  f.form->show();
  f.form->activateWindow();
  // Returns false when the window does not become active within the default timeout, and each
  // caller wraps it in QVERIFY.
  return QTest::qWaitForWindowActive(f.form.get());
}

// A window after a load of `sensors` sensor and `powers` power records,
// showing record `position` of channel 5.
void LoadedAt(FormFixture& f, int sensors, int powers, int position) {
  Fill(f.form->State(), sensors, powers);
  f.form->RefreshAfterLoad();
  // The position is set after RefreshAfterLoad because the refresh itself sets the scroll bar's
  // range and position for the new lists, and would override a value set before it.
  Scroll(f)->setValue(position);
}

// The caret of a text field, or -1 for any other control.
int Caret(QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->cursorPosition();
  if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) return text->textCursor().position();
  return -1;
}

// Places the caret at `position` in a line edit or plain text edit and leaves any other control as
// it is, so that a caret key has a visible effect to check.
void PutCaret(QWidget* widget, int position) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) line->setCursorPosition(position);
  if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(position);
    text->setTextCursor(cursor);
  }
}

}  // namespace

// Each slot builds its own FormFixture, so no window state carries over from one test to the next.
class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void recordKeysShowTheRecordTheyReach_data();
  void recordKeysShowTheRecordTheyReach();
  void recordKeysWorkFromEveryControlButTextCarets_data();
  void recordKeysWorkFromEveryControlButTextCarets();
  void recordKeysWaitForTheFirstFile();
  void focusedChartTakesArrowsHomeAndEnd_data();
  void focusedChartTakesArrowsHomeAndEnd();
  void shortcutsRunTheFileCommands_data();
  void shortcutsRunTheFileCommands();
  void tabRunsThroughTheVisibleControlsInReadingOrder();
  void everyMenuAndItemHasAMnemonicOfItsOwn();
  void altWithAMnemonicOpensItsMenuAndRunsItsItem();
  void f10OpensTheFirstMenu();
  void focusedChartShowsAFocusRing();
  void valuesComeBackAfterAnOpenThatReadNothing_data();
  void valuesComeBackAfterAnOpenThatReadNothing();
  void selectionBeforeAnyFileLeavesTheFieldsEmpty();
};

// Channel 5 runs over the 200 sensor records and channel 14 over the 150 power records. Page Down
// and Page Up move 100 records, so 7 goes to 107; from 150 the move would reach 250 but stops at
// 200, and 50 minus 100 stops at 1.
void KeyboardTest::recordKeysShowTheRecordTheyReach_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("channel");  // the selected channel
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("text");
  // 200 sensor records, 150 power records.
  QTest::newRow("Right") << int(Qt::Key_Right) << 5 << 7 << 8 << "#8 / 200";
  QTest::newRow("Left") << int(Qt::Key_Left) << 5 << 7 << 6 << "#6 / 200";
  QTest::newRow("Left at the first record") << int(Qt::Key_Left) << 5 << 1 << 1 << "#1 / 200";
  QTest::newRow("Right at the last record") << int(Qt::Key_Right) << 5 << 200 << 200 << "#200 / 200";
  QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 5 << 7 << 107 << "#107 / 200";
  QTest::newRow("Page Down past the end") << int(Qt::Key_PageDown) << 5 << 150 << 200 << "#200 / 200";
  QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 5 << 150 << 50 << "#50 / 200";
  QTest::newRow("Page Up past the start") << int(Qt::Key_PageUp) << 5 << 50 << 1 << "#1 / 200";
  QTest::newRow("Home") << int(Qt::Key_Home) << 5 << 50 << 1 << "#1 / 200";
  QTest::newRow("End") << int(Qt::Key_End) << 5 << 50 << 200 << "#200 / 200";
  QTest::newRow("End of the power list") << int(Qt::Key_End) << 14 << 50 << 150 << "#150 / 150";
  QTest::newRow("Page Down in the power list") << int(Qt::Key_PageDown) << 14 << 100 << 150 << "#150 / 150";
}

void KeyboardTest::recordKeysShowTheRecordTheyReach() {
  QFETCH(int, key);
  QFETCH(int, channel);
  QFETCH(int, start);
  QFETCH(int, position);
  QFETCH(QString, text);
  FormFixture f;
  LoadedAt(f, 200, 150, start);
  auto* option = f.Find<QRadioButton>(QStringLiteral("Option1(%1)").arg(channel));
  option->click();
  QVERIFY(ShowActive(f));
  // The focus is on a radio button, whose arrow keys would otherwise move the check to a
  // neighbouring button. The last check expects the channel unchanged.
  option->setFocus();
  // The key shows its record even where the position cannot move.
  f.Find<QLineEdit>("Text1(0)")->setText("marker");
  QTest::keyClick(option, Qt::Key(key));
  QCOMPARE(Scroll(f)->value(), position);
  QCOMPARE(Position(f), text);
  // The fixture's filled values make field 0 read the record number with ".00", so this proves the
  // reached record was shown again over "marker".
  QCOMPARE(Value(f, 0), QStringLiteral("%1.00").arg(position));
  QCOMPARE(f.form->SelectedChannel(), channel);
}

// Every row starts at record 50 of 200: Right goes to 51, Left to 49, End to 200, Page Down to 150
// and Page Up to 1 after clamping. Caret keys in a text field leave the record at 50.
void KeyboardTest::recordKeysWorkFromEveryControlButTextCarets_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("position");  // from record 50 of 200
  QTest::newRow("channel button, Right") << "Option1(20)" << int(Qt::Key_Right) << 51;
  QTest::newRow("check box, Left") << "Check1" << int(Qt::Key_Left) << 49;
  QTest::newRow("snapshot button, End") << "Command1" << int(Qt::Key_End) << 200;
  // Text fields keep the keys that move their caret ...
  QTest::newRow("on-board time field, Left") << "Text6" << int(Qt::Key_Left) << 50;
  QTest::newRow("beacon field, End") << "Text5" << int(Qt::Key_End) << 50;
  QTest::newRow("value field, Home") << "Text1(3)" << int(Qt::Key_Home) << 50;
  QTest::newRow("position field, Right") << "Text2" << int(Qt::Key_Right) << 50;
  // ... but the page keys mean nothing to them and move the records.
  QTest::newRow("on-board time field, Page Down") << "Text6" << int(Qt::Key_PageDown) << 150;
  QTest::newRow("beacon field, Page Up") << "Text5" << int(Qt::Key_PageUp) << 1;
  QTest::newRow("value field, Page Down") << "Text1(3)" << int(Qt::Key_PageDown) << 150;
}

void KeyboardTest::recordKeysWorkFromEveryControlButTextCarets() {
  QFETCH(QString, control);
  QFETCH(int, key);
  QFETCH(int, position);
  FormFixture f;
  // Both lists hold 200 records, so the power channel 20 has the same range as the sensor
  // channels.
  LoadedAt(f, 200, 200, 50);
  // The beacon field gets text long enough for a caret at 2 to move either way. The other text
  // fields already hold the loaded record's texts.
  f.Find<QPlainTextEdit>("Text5")->setPlainText("beacon text");
  QVERIFY(ShowActive(f));
  auto* widget = f.Find<QWidget>(control);
  QVERIFY(widget);
  widget->setFocus();
  // Confirms the control really took the focus, as a user's key press would reach it.
  QCOMPARE(QApplication::focusWidget(), widget);
  // With the caret at 2 in a text field, a caret key the field keeps moves it away from 2. On
  // other controls this call does nothing.
  PutCaret(widget, 2);
  QTest::keyClick(widget, Qt::Key(key));
  QCOMPARE(Scroll(f)->value(), position);
  QCOMPARE(Position(f), QStringLiteral("#%1 / 200").arg(position));
  // Where the records stayed, the key went to the field's caret.
  if (position == 50) QVERIFY2(Caret(widget) != 2, qPrintable(control));
}

// The begin column holds codes: -1 means earlier, -2 later and -3 unchanged, while 0.0 is the
// expected begin and 200.0 the expected end. Only Page Down moves the record, from 100 to 200.
void KeyboardTest::focusedChartTakesArrowsHomeAndEnd_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<double>("begin");  // of the view afterwards; -1: earlier than before
  QTest::addColumn<int>("position");  // from record 100 of 200
  QTest::newRow("Left pans to earlier records") << int(Qt::Key_Left) << -1.0 << 100;
  QTest::newRow("Right pans to later records") << int(Qt::Key_Right) << -2.0 << 100;
  QTest::newRow("Home goes to the first records") << int(Qt::Key_Home) << 0.0 << 100;
  QTest::newRow("End goes to the last records") << int(Qt::Key_End) << 200.0 << 100;
  QTest::newRow("Page Down still steps records") << int(Qt::Key_PageDown) << -3.0 << 200;
}

void KeyboardTest::focusedChartTakesArrowsHomeAndEnd() {
  QFETCH(int, key);
  QFETCH(double, begin);
  QFETCH(int, position);
  FormFixture f;
  LoadedAt(f, 200, 200, 100);
  QVERIFY(ShowActive(f));
  kestavon::ChannelChart* chart = f.form->Chart();
  // A view of 80 to 120 leaves room on both sides, so each pan, and Home or End, visibly shifts
  // it.
  chart->SetView({80, 120});
  chart->setFocus();
  QCOMPARE(QApplication::focusWidget(), chart);
  const kestavon::axis::Span before = chart->View();
  QTest::keyClick(chart, Qt::Key(key));
  const kestavon::axis::Span after = chart->View();
  // Every key keeps the view's width of 40 and changes only where the view sits.
  QCOMPARE(after.width(), before.width());
  if (begin == -1.0) QVERIFY(after.begin < before.begin);
  if (begin == -2.0) QVERIFY(after.begin > before.begin);
  if (begin == -3.0) QCOMPARE(after.begin, before.begin);
  if (begin == 0.0) QCOMPARE(after.begin, 0.0);
  // End is checked at the view's end, which should then be 200, giving a view of 160 to 200.
  if (begin == 200.0) QCOMPARE(after.end, 200.0);
  // Arrows, Home and End go to the chart's view rather than to the record position, which stays at
  // 100.
  QCOMPARE(Scroll(f)->value(), position);
}

void KeyboardTest::recordKeysWaitForTheFirstFile() {
  FormFixture f;
  QVERIFY(ShowActive(f));
  auto* option = f.Find<QRadioButton>("Option1(0)");
  option->setFocus();
  // After a load these keys would move far from record 1; before any load none of them may change
  // the position.
  for (const Qt::Key key : {Qt::Key_End, Qt::Key_Right, Qt::Key_PageDown}) QTest::keyClick(option, key);
  QCOMPARE(Scroll(f)->value(), 1);
  QVERIFY(Position(f).isEmpty());
  // The window has 24 value fields, Text1(0) to Text1(23), one per channel.
  for (int i = 0; i < 24; ++i) QVERIFY(Value(f, i).isEmpty());
}

// quits is the number of quit calls the fixture records, and filters is the filter list its open
// dialog was given. Exit opens no dialog, so its list stays empty.
void KeyboardTest::shortcutsRunTheFileCommands_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QStringList>("filters");  // the dialog's filter, empty for Exit
  QTest::addColumn<int>("quits");
  QTest::newRow("Ctrl+O") << int(Qt::Key_O) << "MenuFileOpen" << "Open Kissfile"
                          << QStringList{kestavon::kKissFilter} << 0;
  QTest::newRow("Ctrl+L") << int(Qt::Key_L) << "MnuOpenServerlog" << "Open Serverlog"
                          << QStringList{kestavon::kServerLogFilter} << 0;
  QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << "MenuFileExit" << "Exit" << QStringList{} << 1;
}

void KeyboardTest::shortcutsRunTheFileCommands() {
  QFETCH(int, key);
  QFETCH(QString, action);
  QFETCH(QString, caption);
  QFETCH(QStringList, filters);
  QFETCH(int, quits);
  FormFixture f;
  // The mnemonic's ampersand is stripped before the caption is compared.
  QCOMPARE(f.Find<QAction>(action)->text().remove(QLatin1Char('&')), caption);
  QCOMPARE(f.Find<QAction>(action)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key(key)));
  QVERIFY(ShowActive(f));
  // From a text field, which takes Ctrl keys of its own (Ctrl+C, Ctrl+A).
  auto* field = f.Find<QLineEdit>("Text6");
  field->setFocus();
  // The shortcut must reach the window's action even while a line edit, which handles some Ctrl
  // keys itself, holds the focus.
  QTest::keyClick(field, Qt::Key(key), Qt::ControlModifier);
  QCOMPARE(f.dialogFilters, filters);
  QCOMPARE(f.quitCalls, quits);
  // The field stays empty, so the letter was not typed into it as text.
  QVERIFY(field->text().isEmpty());
}

void KeyboardTest::tabRunsThroughTheVisibleControlsInReadingOrder() {
  FormFixture f;
  QVERIFY(ShowActive(f));
  QStringList expected;
  // The channels as they stand in the two groups, row by row.
  for (const int channel : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20, 19, 18, 17, 16, 15, 14, 13, 21, 22, 23}) {
    expected << QStringLiteral("Option1(%1)").arg(channel);
  }
  expected << "Text6" << "Text5" << "MSChart1" << "Check1" << "Command1";
  // The first channel has the focus from the start, so the record keys
  // work without a click.
  QCOMPARE(QApplication::focusWidget()->objectName(), expected.first());
  QStringList visited;
  // One Tab per expected entry, recording the focus before each press, so after the last press the
  // focus has wrapped round to the first control.
  for (qsizetype i = 0; i < expected.size(); ++i) {
    visited << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(visited, expected);
  // Round to the start again, and back.
  QCOMPARE(QApplication::focusWidget()->objectName(), expected.first());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  // Backtab from the first control must jump to the last one, Command1.
  QCOMPARE(QApplication::focusWidget()->objectName(), expected.last());
}

// Each row ends the open dialog without reading a file, then moves from record 7 by a click, a
// Right key or a scroll bar arrow. Position 8 is one step on, and value14 is channel 14's text at
// the reached record, showing its power slot 3 as -7.03 at record 7.
void KeyboardTest::valuesComeBackAfterAnOpenThatReadNothing_data() {
  QTest::addColumn<int>("dialog");  // what the dialog ended with
  QTest::addColumn<QString>("move");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("value14");
  using Kind = OpenDialogOutcome::Kind;
  QTest::newRow("cancelled, channel clicked") << int(Kind::Cancelled) << "click" << 7 << "-7.03";
  QTest::newRow("cancelled, Right key") << int(Kind::Cancelled) << "key" << 8 << "-8.03";
  QTest::newRow("cancelled, scroll bar arrow") << int(Kind::Cancelled) << "arrow" << 8 << "-8.03";
  QTest::newRow("too many files, channel clicked") << int(Kind::TooLong) << "click" << 7 << "-7.03";
}

void KeyboardTest::valuesComeBackAfterAnOpenThatReadNothing() {
  QFETCH(int, dialog);
  QFETCH(QString, move);
  QFETCH(int, position);
  QFETCH(QString, value14);
  FormFixture f;
  // There are 30 records in each list, and record 7 of channel 5 is shown before the open command.
  LoadedAt(f, 30, 30, 7);
  QVERIFY(ShowActive(f));
  OpenDialogOutcome outcome;
  outcome.kind = OpenDialogOutcome::Kind(dialog);
  // The fixture hands this queued outcome to the next open dialog.
  f.dialogAnswers.push_back(outcome);
  f.Find<QAction>("MenuFileOpen")->trigger();

  // The fields are empty; everything else still shows record 7 of channel 5.
  for (int i = 0; i < 24; ++i) QVERIFY(Value(f, i).isEmpty());
  QCOMPARE(Position(f), QStringLiteral("#7 / 30"));
  QCOMPARE(f.Find<QLabel>("Label5")->text(), QStringLiteral("power rx 7"));
  QCOMPARE(f.Find<QLineEdit>("Text6")->text(), QStringLiteral("OBC Time: power obc 7"));
  QCOMPARE(f.Find<QGroupBox>("Frame1")->title(), QStringLiteral("Magn Z (mG)"));
  // The chart keeps all 30 rows although nothing was read.
  QCOMPARE(f.form->Chart()->RowCount(), 30);

  if (move == "click") {
    f.Find<QRadioButton>("Option1(14)")->click();
  } else if (move == "key") {
    auto* option = f.Find<QRadioButton>("Option1(5)");
    option->setFocus();
    QTest::keyClick(option, Qt::Key_Right);
  } else {
    // A single step on the scroll bar moves record 7 to 8, like the Right key.
    Scroll(f)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  }
  QCOMPARE(Scroll(f)->value(), position);
  // With the fixture's values, field 5 reads the position with ".05" and power field 12 reads the
  // negated position with ".01", so both show the reached record.
  QCOMPARE(Value(f, 5), QStringLiteral("%1.05").arg(position));
  QCOMPARE(Value(f, 14), value14);
  QCOMPARE(Value(f, 12), QStringLiteral("-%1.01").arg(position));

  // Once filled, a selection leaves the fields alone again.
  f.Find<QLineEdit>("Text1(0)")->setText("marker");
  f.Find<QRadioButton>("Option1(3)")->click();
  QCOMPARE(Value(f, 0), QStringLiteral("marker"));
}

void KeyboardTest::selectionBeforeAnyFileLeavesTheFieldsEmpty() {
  FormFixture f;
  // A default-constructed outcome acts as a cancelled dialog.
  f.dialogAnswers.push_back(OpenDialogOutcome{});  // cancelled
  f.Find<QAction>("MenuFileOpen")->trigger();
  f.Find<QRadioButton>("Option1(3)")->click();
  for (int i = 0; i < 24; ++i) QVERIFY(Value(f, i).isEmpty());
  // Nothing is loaded, so the count after the slash is 0 and the record stays at 1.
  QCOMPARE(Position(f), QStringLiteral("#1 / 0"));
}

// The letters after "&" in the menu bar and in each menu: one a caption,
// none twice in the same bar or menu, and the caption without it as before.
void KeyboardTest::everyMenuAndItemHasAMnemonicOfItsOwn() {
  FormFixture f;
  // The first level is the menu bar itself. Each menu and every submenu except the one named
  // MnuRecent are added as further levels.
  QList<QList<QAction*>> levels{f.form->menuBar()->actions()};
  for (QAction* top : f.form->menuBar()->actions()) {
    if (top->menu()) levels << top->menu()->actions();
    for (QAction* item : top->menu() ? top->menu()->actions() : QList<QAction*>{}) {
      if (item->menu() && item->objectName() != QStringLiteral("MnuRecent")) levels << item->menu()->actions();
    }
  }
  for (const QList<QAction*>& level : levels) {
    QSet<QString> letters;
    for (QAction* action : level) {
      if (action->isSeparator()) continue;
      const QString text = action->text();
      // Each caption has exactly one '&', so it has one mnemonic letter and no escaped ampersand.
      QCOMPARE(text.count(QLatin1Char('&')), 1);
      // QKeySequence::mnemonic yields Alt plus the letter after '&', or an empty sequence when
      // there is none.
      const QKeySequence mnemonic = QKeySequence::mnemonic(text);
      QVERIFY2(!mnemonic.isEmpty(), qPrintable(text));
      // A letter may not repeat within the same level. The same letter in different menus is
      // allowed, because each level has its own set.
      QVERIFY2(!letters.contains(mnemonic.toString()), qPrintable(text));
      letters.insert(mnemonic.toString());
    }
  }
  QCOMPARE(f.form->menuBar()->actions().front()->text(), QStringLiteral("&File"));
}

void KeyboardTest::altWithAMnemonicOpensItsMenuAndRunsItsItem() {
  FormFixture f;
  QVERIFY(ShowActive(f));
  // Alt+T is sent to the window and must open the menu object named MnuSettings.
  QTest::keyClick(f.form.get(), Qt::Key_T, Qt::AltModifier);
  auto* tlm = f.Find<QMenu>("MnuSettings");
  QTRY_VERIFY(tlm->isVisible());
  // C in the open menu: Write CSV File, which says there is no input file.
  QTest::keyClick(tlm, Qt::Key_C);
  // Both checks poll, since the menu closes and its item runs through the event loop rather than
  // inside keyClick.
  QTRY_VERIFY(!tlm->isVisible());
  QTRY_COMPARE(f.Find<QLineEdit>("Text4")->text(), QStringLiteral("no input file"));
}

void KeyboardTest::f10OpensTheFirstMenu() {
  FormFixture f;
  QVERIFY(ShowActive(f));
  // F10 must open the first menu as a popup, not merely highlight the menu bar, so
  // activePopupWidget is compared too.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
  auto* file = f.Find<QMenu>("MnuFile");
  QTRY_VERIFY(file->isVisible());
  QCOMPARE(QApplication::activePopupWidget(), file);
  QTest::keyClick(file, Qt::Key_Escape);
  QTRY_VERIFY(!file->isVisible());
}

void KeyboardTest::focusedChartShowsAFocusRing() {
  FormFixture f;
  LoadedAt(f, 30, 30, 7);
  QVERIFY(ShowActive(f));
  kestavon::ChannelChart* chart = f.form->Chart();
  // StrongFocus lets the chart take focus both by Tab and by click, which the chart's arrow-key
  // tests rely on.
  QCOMPARE(chart->focusPolicy(), Qt::StrongFocus);
  f.Find<QRadioButton>("Option1(0)")->setFocus();
  // The same chart is grabbed without focus and then with it, so the ring is the only difference
  // at the edges.
  const QImage without = chart->grab().toImage();
  chart->setFocus();
  QVERIFY(chart->hasFocus());
  const QImage with = chart->grab().toImage();
  const QRgb ring = chart->palette().color(QPalette::Active, QPalette::Highlight).rgb();
  // The ring runs round the whole edge, where the chart is otherwise white.
  for (const QPoint at : {QPoint(0, chart->height() / 2), QPoint(chart->width() / 2, 0),
                          QPoint(chart->width() - 1, chart->height() / 2), QPoint(chart->width() / 2, chart->height() - 1)}) {
    // ORing with 0xFF000000 forces full alpha, so only the colour channels are compared.
    QCOMPARE(with.pixel(at) | 0xFF000000u, ring | 0xFF000000u);
    QVERIFY(without.pixel(at) != with.pixel(at));
  }
  // Not in the chart's saved picture.
  QCOMPARE(chart->RenderImage(1).pixel(0, chart->height() / 2) | 0xFF000000u, qRgb(255, 255, 255));
}

// QTEST_MAIN creates the application and runs every private slot, once for each _data row.
QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
