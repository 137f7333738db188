// The window as it stands after start-up: every element's place, look and
// caption, and the state before the first file.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QtTest>

#include "form_fixture.h"
#include "viewer/chart/channel_chart.h"

using kestavon::testing::FormFixture;

// Every test builds its own FormFixture, so the window starts fresh each time and no state carries
// over from one test to the next; only settingsFileHidesSnapshotButton builds a Form1 by hand.
class Form1LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs each *_data slot first and hands every row it adds to the test slot of the same
  // name, one run per row, through QFETCH.
  void elementsStandAtTheirPlaces_data();
  void elementsStandAtTheirPlaces();
  void elementsHaveTheirFonts_data();
  void elementsHaveTheirFonts();
  void elementsHaveTheirColours_data();
  void elementsHaveTheirColours();
  void positionFieldTextTakesTheSystemMenuTextColour();
  void menusHaveTheirCaptionsInOrder();
  void windowIsFixedWithItsClientArea();
  void controlsSayWhatTheyDo();
  void startUpStateBeforeTheFirstFile();
  void channelTwelveLiesOutsideTheClientArea();
  void captionsFitTheirElements();
  void canvasCoversClientAreaAndStaysHidden();
  void settingsFileHidesSnapshotButton();
  void withoutSettingsFileImagesGoToProgramFolder();
};

// Each row gives a widget's object name, its parent widget's object name and its geometry in that
// parent's coordinates.
void Form1LayoutTest::elementsStandAtTheirPlaces_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  // Top-level elements sit on the widget named ClientArea, not on the form itself, so their rects
  // are measured from the area below the menu bar.
  const QString client = QStringLiteral("ClientArea");
  QTest::newRow("Frame2") << "Frame2" << client << QRect(8, 8, 697, 105);
  QTest::newRow("Frame3") << "Frame3" << client << QRect(8, 120, 697, 97);
  QTest::newRow("Text6") << "Text6" << client << QRect(8, 224, 241, 19);
  QTest::newRow("Text5") << "Text5" << client << QRect(256, 224, 217, 19);
  QTest::newRow("Label5") << "Label5" << client << QRect(496, 224, 209, 17);
  QTest::newRow("Frame1") << "Frame1" << client << QRect(8, 248, 697, 313);
  // MSChart1 and Check1 are children of Frame1, so their rects are relative to it; Check1
  // (656..681, 288..305) lies inside the chart's lower right corner (chart ends at 689, 305).
  QTest::newRow("MSChart1") << "MSChart1" << "Frame1" << QRect(8, 16, 681, 289);
  QTest::newRow("Check1") << "Check1" << "Frame1" << QRect(656, 288, 25, 17);
  QTest::newRow("Command1") << "Command1" << client << QRect(8, 568, 33, 21);
  QTest::newRow("Text4") << "Text4" << client << QRect(48, 568, 481, 19);
  QTest::newRow("Text2") << "Text2" << client << QRect(544, 568, 65, 19);
  QTest::newRow("HScroll1") << "HScroll1" << client << QRect(616, 568, 89, 25);
  // List3 starts at x 784, past the 712-pixel client width; channelTwelveLiesOutsideTheClientArea
  // checks that it cannot be seen.
  QTest::newRow("List3") << "List3" << client << QRect(784, 24, 177, 134);

  // The channel grid as the layout sheet draws it: group, row tops, and the
  // channel in each of the three columns (-1 = empty).
  struct GroupRows {
    const char* group;
    // Row tops within the group box; Frame2's fourth row sits at 80 where Frame3's sits at 72.
    int tops[4];
    // Channel numbers do not follow reading order: Frame3 reads 11, 20, 19, 18 and so on, so a
    // cell's place comes from this table, not from its number.
    int channels[4][3];
  };
  const GroupRows groups[] = {
      {"Frame2", {24, 40, 56, 80}, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, -1}}},
      {"Frame3", {24, 40, 56, 72}, {{11, 20, 19}, {18, 17, 16}, {15, 14, 13}, {21, 22, 23}}},
  };
  // Left edges of the three columns, 224 pixels apart.
  const int columns[3] = {8, 232, 456};
  // Each channel has three widgets side by side: option, value field at +128 and unit label at
  // +184. Widths 121 and 49 leave 7-pixel gaps (121 + 7 = 128, 128 + 49 + 7 = 184). For example,
  // channel 4 (Frame2, row 1, column 1) gives Option1(4) at (232, 40), Text1(4) at (360, 40) and
  // Label2(4) at (416, 40).
  auto addCell = [](int channel, const QString& parent, int left, int top) {
    const QString option = QStringLiteral("Option1(%1)").arg(channel);
    const QString text = QStringLiteral("Text1(%1)").arg(channel);
    const QString label = QStringLiteral("Label2(%1)").arg(channel);
    // The row tag is the widget name, so a failure report names the cell.
    QTest::newRow(qPrintable(option)) << option << parent << QRect(left, top, 121, 17);
    QTest::newRow(qPrintable(text)) << text << parent << QRect(left + 128, top, 49, 19);
    QTest::newRow(qPrintable(label)) << label << parent << QRect(left + 184, top, 25, 17);
  };
  for (const GroupRows& g : groups) {
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 3; ++column) {
        const int channel = g.channels[row][column];
        // Empty cells (-1) add no rows. Frame2 yields channels 0–10 and Frame3 yields 11 and
        // 13–23: 23 channels in all, with channel 12 added by hand below.
        if (channel >= 0) addCell(channel, QString::fromLatin1(g.group), columns[column], g.tops[row]);
      }
    }
  }
  // Channel 12 is placed on the client area at x 768 and beyond, outside its 712-pixel width,
  // rather than in either group box.
  QTest::newRow("Option1(12)") << "Option1(12)" << client << QRect(768, 400, 121, 17);
  QTest::newRow("Text1(12)") << "Text1(12)" << client << QRect(896, 400, 49, 19);
  QTest::newRow("Label2(12)") << "Label2(12)" << client << QRect(952, 400, 25, 17);
}

// findChildren searches the whole tree, so requiring exactly one match also proves the name is not
// used twice anywhere under the form.
void Form1LayoutTest::elementsStandAtTheirPlaces() {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  FormFixture f;
  const QList<QWidget*> found = f.form->findChildren<QWidget*>(name);
  QCOMPARE(found.size(), 1);
  QWidget* widget = found.front();
  // Checked first because the next line reads the parent's name.
  QVERIFY(widget->parentWidget());
  QCOMPARE(widget->parentWidget()->objectName(), parent);
  // QWidget::geometry is in the parent's coordinates, matching how the table rows are written.
  QCOMPARE(widget->geometry(), geometry);
}

// Expected point size and boldness per element; only the group captions, Text5 and Label5 are
// bold.
void Form1LayoutTest::elementsHaveTheirFonts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<double>("points");
  QTest::addColumn<bool>("bold");
  QTest::newRow("Frame2") << "Frame2" << 8.25 << true;
  QTest::newRow("Frame3") << "Frame3" << 8.25 << true;
  QTest::newRow("Text5") << "Text5" << 8.25 << true;
  QTest::newRow("Label5") << "Label5" << 9.75 << true;
  QTest::newRow("Frame1") << "Frame1" << 9.75 << true;
  QTest::newRow("Option1(0)") << "Option1(0)" << 8.25 << false;
  QTest::newRow("Text1(23)") << "Text1(23)" << 8.25 << false;
  QTest::newRow("Label2(13)") << "Label2(13)" << 8.25 << false;
  QTest::newRow("Text6") << "Text6" << 8.25 << false;
  QTest::newRow("Text4") << "Text4" << 8.25 << false;
  QTest::newRow("Text2") << "Text2" << 8.25 << false;
  QTest::newRow("Check1") << "Check1" << 8.25 << false;
  QTest::newRow("Command1") << "Command1" << 8.25 << false;
  // The drop-down menus are windows of their own: they take no font from
  // the main window unless given one.
  QTest::newRow("MnuFile") << "MnuFile" << 8.25 << false;
  QTest::newRow("MnuSettings") << "MnuSettings" << 8.25 << false;
}

void Form1LayoutTest::elementsHaveTheirFonts() {
  QFETCH(QString, name);
  QFETCH(double, points);
  QFETCH(bool, bold);
  FormFixture f;
  // Find returns null when no child has the name, hence the QVERIFY before any use.
  QWidget* widget = f.Find<QWidget>(name);
  QVERIFY(widget);
  // QCOMPARE on doubles compares fuzzily, so 8.25 matches a size that went through rounding.
  QCOMPARE(widget->font().pointSizeF(), points);
  QCOMPARE(widget->font().bold(), bold);
  // Asks for the style hint of the font actually matched on this system, so a fallback to a serif
  // face fails even when size and weight are right.
  QCOMPARE(QFontInfo(widget->font()).styleHint() == QFont::Serif, false);
}

// The role is stored as int and cast back to QPalette::ColorRole in the test slot.
void Form1LayoutTest::elementsHaveTheirColours_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("role");
  QTest::addColumn<QColor>("colour");
  // Grey marks the group captions and the text of Text4; window is the light background shared by
  // the form and the read-only fields.
  const QColor grey(128, 128, 128);
  const QColor window(240, 240, 240);
  QTest::newRow("Frame2 caption") << "Frame2" << int(QPalette::WindowText) << grey;
  QTest::newRow("Frame3 caption") << "Frame3" << int(QPalette::WindowText) << grey;
  QTest::newRow("Text4 text") << "Text4" << int(QPalette::Text) << grey;
  QTest::newRow("Text4 background") << "Text4" << int(QPalette::Base) << window;
  QTest::newRow("Text2 background") << "Text2" << int(QPalette::Base) << window;
  QTest::newRow("Text1(0) background") << "Text1(0)" << int(QPalette::Base) << window;
  QTest::newRow("Text1(23) background") << "Text1(23)" << int(QPalette::Base) << window;
  // "Form1" means the form itself, which findChild cannot return; the test slot picks f.form for
  // it.
  QTest::newRow("window") << "Form1" << int(QPalette::Window) << window;
  // The cells keep the ordinary text colour inside the grey-captioned groups.
  QTest::newRow("Option1(4) caption") << "Option1(4)" << int(QPalette::WindowText) << QColor(Qt::black);
  QTest::newRow("Label2(15) caption") << "Label2(15)" << int(QPalette::WindowText) << QColor(Qt::black);
}

void Form1LayoutTest::elementsHaveTheirColours() {
  QFETCH(QString, name);
  QFETCH(int, role);
  QFETCH(QColor, colour);
  FormFixture f;
  QWidget* widget = name == "Form1" ? f.form.get() : f.Find<QWidget>(name);
  QVERIFY(widget);
  QCOMPARE(widget->palette().color(QPalette::ColorRole(role)), colour);
}

// The QMenu palette is changed only while the form is built, so Text2 passes only if it took that
// menu text colour at construction. Text4 must still show its fixed grey.
void Form1LayoutTest::positionFieldTextTakesTheSystemMenuTextColour() {
  // A menu-text colour unlike the window text, as a desktop theme may give.
  const QPalette before = QApplication::palette("QMenu");
  QPalette menus = before;
  menus.setColor(QPalette::Text, QColor(10, 120, 30));
  QApplication::setPalette(menus, "QMenu");
  FormFixture f;
  // Restored before any check, so a failing comparison cannot leave the changed palette behind for
  // later tests.
  QApplication::setPalette(before, "QMenu");
  QCOMPARE(f.Find<QLineEdit>("Text2")->palette().color(QPalette::Text), QColor(10, 120, 30));
  QCOMPARE(f.Find<QLineEdit>("Text4")->palette().color(QPalette::Text), QColor(128, 128, 128));
}

void Form1LayoutTest::menusHaveTheirCaptionsInOrder() {
  FormFixture f;
  // The captions as the user reads them; the "&" before a mnemonic letter
  // only underlines it.
  const auto Caption = [](const QAction* a) { return QString(a->text()).remove(QLatin1Char('&')); };
  // The menu bar holds exactly six entries; their order is checked one by one.
  const QList<QAction*> top = f.form->menuBar()->actions();
  QCOMPARE(top.size(), 6);
  QCOMPARE(Caption(top[0]), QStringLiteral("File"));
  QCOMPARE(Caption(top[1]), QStringLiteral("TLM File"));
  QCOMPARE(Caption(top[2]), QStringLiteral("Info"));
  QCOMPARE(top[2]->objectName(), QStringLiteral("MnuInfo"));
  QVERIFY(!top[2]->menu());  // a command, not a menu
  // The plots', the archive's and the limits' menus after the window's own.
  QCOMPARE(Caption(top[3]), QStringLiteral("View"));
  QCOMPARE(Caption(top[4]), QStringLiteral("Archive"));
  QCOMPARE(Caption(top[5]), QStringLiteral("Limits"));

  // Lists a menu's entries as "objectName=caption", so one comparison checks both identity and
  // order.
  auto items = [&](const char* menu) {
    QStringList list;
    for (QAction* a : f.Find<QMenu>(menu)->actions()) list << a->objectName() + "=" + Caption(a);
    return list;
  };
  QCOMPARE(items("MnuFile"), QStringList({"MenuFileOpen=Open Kissfile", "MnuOpenServerlog=Open Serverlog",
                                          "MnuRecent=Recent batches", "MnuConnectTnc=Connect to TNC…", "MnuDisconnect=Disconnect",
                                          "MnuClearRecords=Clear records", "MenuFileExit=Exit"}));
  QCOMPARE(items("MnuSettings"), QStringList({"WriteCSVFile=Write CSV File", "WriteTLMFile=Write TLM File"}));
  QCOMPARE(items("MnuLimits"), QStringList({"MnuLimitsTable=Limits…", "MnuLimitEvents=Limit events"}));
  QCOMPARE(items("MnuArchive"), QStringList({"MnuArchiveAdd=Add this batch to the archive",
                                             "MnuArchiveKeep=Keep every batch in the archive",
                                             "MnuArchiveStation=Station name…",
                                             "MnuArchiveInfo=Archive information…",
                                             "MnuArchiveForwarding=Forwarding…",
                                             "MnuArchivePlots=Plots of the archive…"}));
  QCOMPARE(items("MnuView"), QStringList({"MnuPlots=Plots…"}));
  // Shortcuts only for the file commands; their captions stay as they are.
  const QHash<QString, QKeySequence> shortcuts{{"MenuFileOpen", QKeySequence(Qt::CTRL | Qt::Key_O)},
                                               {"MnuOpenServerlog", QKeySequence(Qt::CTRL | Qt::Key_L)},
                                               {"MenuFileExit", QKeySequence(Qt::CTRL | Qt::Key_Q)}};
  // QHash::value returns an empty key sequence for names not in the table, so every other action,
  // menu-bar entries included, must have no shortcut at all.
  for (QAction* a : f.form->findChildren<QAction*>()) {
    QVERIFY2(a->shortcut() == shortcuts.value(a->objectName()), qPrintable(a->text()));
  }
}

void Form1LayoutTest::controlsSayWhatTheyDo() {
  FormFixture f;
  QVERIFY(f.Find<QPushButton>("Command1")->toolTip().contains(QStringLiteral("PNG")));
  QVERIFY(f.Find<QCheckBox>("Check1")->toolTip().contains(QStringLiteral("bars")));
  QCOMPARE(f.form->Chart()->toolTip(), QStringLiteral("graphical value"));
  // For each channel the option's tooltip must name the channel caption and "Chart", the unit
  // label must carry the very same tip, and a non-empty unit must appear in it.
  for (int channel = 0; channel < kestavon::kChannelCount; ++channel) {
    const QString caption = f.form->ChannelCaption(channel);
    const QString tip = f.Find<QRadioButton>(QStringLiteral("Option1(%1)").arg(channel))->toolTip();
    QVERIFY2(tip.contains(caption) && tip.contains(QStringLiteral("Chart")), qPrintable(tip));
    QCOMPARE(f.Find<QLabel>(QStringLiteral("Label2(%1)").arg(channel))->toolTip(), tip);
    const QString unit = f.form->ChannelUnit(channel);
    if (!unit.isEmpty()) QVERIFY2(tip.contains(unit), qPrintable(tip));
  }
}

// The window is shown and exposed so the menu bar has its real height before the sizes are
// compared.
void Form1LayoutTest::windowIsFixedWithItsClientArea() {
  FormFixture f;
  f.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
  QCOMPARE(f.form->windowTitle(), QStringLiteral("Kestavon Telemetry Decoder (QQ9QQ)"));
  QCOMPARE(f.form->ClientArea()->size(), QSize(712, 599));
  // The client area starts just below the menu bar, and the form is exactly its 599 pixels plus
  // the menu bar high.
  QCOMPARE(f.form->ClientArea()->y(), f.form->menuBar()->height());
  QCOMPARE(f.form->height(), 599 + f.form->menuBar()->height());
  // Equal minimum and maximum sizes mean the window cannot be resized; the maximize button is also
  // removed while minimize stays.
  QCOMPARE(f.form->minimumSize(), f.form->maximumSize());
  QVERIFY(!(f.form->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(f.form->windowFlags() & Qt::WindowMinimizeButtonHint);
}

void Form1LayoutTest::startUpStateBeforeTheFirstFile() {
  FormFixture f;
  // All 24 value fields start empty and read-only, with no option checked.
  for (int i = 0; i < 24; ++i) {
    QVERIFY(f.Find<QLineEdit>(QStringLiteral("Text1(%1)").arg(i))->text().isEmpty());
    QVERIFY(f.Find<QLineEdit>(QStringLiteral("Text1(%1)").arg(i))->isReadOnly());
    QVERIFY(!f.Find<QRadioButton>(QStringLiteral("Option1(%1)").arg(i))->isChecked());
  }
  // The selected channel is 0 even though no option button is checked yet.
  QCOMPARE(f.form->SelectedChannel(), 0);
  QCOMPARE(f.Find<QGroupBox>("Frame1")->title(), QString());
  QCOMPARE(f.Find<QGroupBox>("Frame2")->title(), QStringLiteral("Sensors"));
  QCOMPARE(f.Find<QGroupBox>("Frame3")->title(), QStringLiteral("Power System and Solar Panels"));
  QCOMPARE(f.Find<QPlainTextEdit>("Text5")->toPlainText(), QString());
  QVERIFY(!f.Find<QPlainTextEdit>("Text5")->isReadOnly());
  QCOMPARE(f.Find<QLineEdit>("Text6")->text(), QString());
  QVERIFY(!f.Find<QLineEdit>("Text6")->isReadOnly());
  QCOMPARE(f.Find<QLabel>("Label5")->text(), QString());
  QCOMPARE(f.Find<QLineEdit>("Text4")->text(), QString());
  QVERIFY(f.Find<QLineEdit>("Text4")->isReadOnly());
  QVERIFY(!f.Find<QLineEdit>("Text4")->hasFrame());
  QCOMPARE(f.Find<QLineEdit>("Text2")->text(), QString());
  // alignment() returns flags, so the test checks only that the right-alignment bit is set.
  QVERIFY(f.Find<QLineEdit>("Text2")->alignment() & Qt::AlignRight);
  auto* scroll = f.Find<QScrollBar>("HScroll1");
  QVERIFY(!scroll->isEnabled());
  // The record scroll bar starts disabled at 1, with minimum, value and both steps all 1.
  QCOMPARE(scroll->minimum(), 1);
  QCOMPARE(scroll->value(), 1);
  QCOMPARE(scroll->singleStep(), 1);
  QCOMPARE(scroll->pageStep(), 1);
  QCOMPARE(scroll->orientation(), Qt::Horizontal);
  auto* check = f.Find<QCheckBox>("Check1");
  QCOMPARE(check->text(), QStringLiteral("B"));
  QVERIFY(check->isChecked());
  QCOMPARE(f.Find<QPushButton>("Command1")->text(), QStringLiteral("S"));
  QVERIFY(!f.Find<QPushButton>("Command1")->isHidden());
  auto* chart = f.Find<kestavon::ChannelChart>("MSChart1");
  // No rows are plotted before the first file.
  QCOMPARE(chart->RowCount(), 0);
  QCOMPARE(chart->toolTip(), QStringLiteral("graphical value"));
  // Captions and units as the channel table writes them.
  QCOMPARE(f.form->ChannelCaption(0), QStringLiteral("Gyro X"));
  QCOMPARE(f.form->ChannelCaption(10), QStringLiteral("FGPA Temp"));
  // The trailing space is part of the expected caption and must be kept.
  QCOMPARE(f.form->ChannelCaption(20), QStringLiteral("5V Curr "));
  QCOMPARE(f.form->ChannelUnit(23), QStringLiteral("deg"));
  QCOMPARE(f.form->ChannelCaption(12), QStringLiteral("Abacus Volt"));
  QCOMPARE(f.form->ChannelUnit(12), QStringLiteral("V"));
  // CurrentFile returns a std::string, so empty() means no file has been loaded.
  QVERIFY(f.form->CurrentFile().empty());
}

void Form1LayoutTest::channelTwelveLiesOutsideTheClientArea() {
  FormFixture f;
  // rect() puts the client area at the origin, so the mapped widget rects below are in the same
  // coordinates.
  const QRect client = f.form->ClientArea()->rect();
  for (const char* name : {"Option1(12)", "Text1(12)", "Label2(12)", "List3"}) {
    QWidget* widget = f.Find<QWidget>(name);
    // Maps each widget's origin into client-area coordinates, so cells inside group boxes and
    // cells placed directly on the client area are compared alike.
    const QRect onClient(widget->mapTo(f.form->ClientArea(), QPoint(0, 0)), widget->size());
    // Not intersecting at all means the widget cannot be seen even partly.
    QVERIFY2(!client.intersects(onClient), name);
  }
  // Every other cell is fully inside.
  for (int i = 0; i < 24; ++i) {
    if (i == 12) continue;
    // Label2 is the rightmost widget of a cell, so if it is inside, the whole row of three is. The
    // farthest one, column 2 in Frame2, ends at 8 + 456 + 184 + 25 = 673, which is under 712.
    QWidget* widget = f.Find<QWidget>(QStringLiteral("Label2(%1)").arg(i));
    const QRect onClient(widget->mapTo(f.form->ClientArea(), QPoint(0, 0)), widget->size());
    QVERIFY(client.contains(onClient));
  }
}

void Form1LayoutTest::captionsFitTheirElements() {
  FormFixture f;
  for (int i = 0; i < 24; ++i) {
    auto* option = f.Find<QRadioButton>(QStringLiteral("Option1(%1)").arg(i));
    // sizeHint is the width the style needs for the caption, so it must not exceed the width the
    // layout gives.
    QVERIFY2(option->sizeHint().width() <= option->width(), qPrintable(option->text()));
    auto* unit = f.Find<QLabel>(QStringLiteral("Label2(%1)").arg(i));
    QVERIFY2(unit->sizeHint().width() <= unit->width(), qPrintable(unit->text()));
    // The widest value a channel shows must fit its field.
    auto* value = f.Find<QLineEdit>(QStringLiteral("Text1(%1)").arg(i));
    // 4 pixels are kept for the field's frame and margins: with a width of 49, the text may use at
    // most 45.
    QVERIFY(value->fontMetrics().horizontalAdvance(QStringLiteral("-9999.99")) <= value->width() - 4);
  }
  auto* check = f.Find<QCheckBox>("Check1");
  // The caption's room beside the indicator, as the style lays it out.
  QStyleOptionButton option;
  option.initFrom(check);
  option.text = check->text();
  // SE_CheckBoxContents is the part beside the indicator; it must end inside the widget and be
  // wide enough for the caption.
  const QRect room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
  QVERIFY(room.right() < check->width());
  QVERIFY(room.width() >= check->fontMetrics().horizontalAdvance(check->text()));
  for (const char* name : {"Frame2", "Frame3"}) {
    auto* group = f.Find<QGroupBox>(name);
    // 16 pixels are left for the frame around the title: 697 - 16 = 681 pixels available.
    QVERIFY(group->fontMetrics().horizontalAdvance(group->title()) < group->width() - 16);
  }
  auto* time = f.Find<QLineEdit>("Text6");
  // A sample on-board time line must fit the 241-pixel field with 4 pixels to spare for its frame.
  QVERIFY(time->fontMetrics().horizontalAdvance(QStringLiteral("OBC Time: 2016-04-03 14:05:09")) <
          time->width() - 4);
  auto* received = f.Find<QLabel>("Label5");
  // A sample receive time must fit the 209-pixel label.
  QVERIFY(received->fontMetrics().horizontalAdvance(QStringLiteral("2016-04-03 14:05:09")) <= received->width());
}

void Form1LayoutTest::canvasCoversClientAreaAndStaysHidden() {
  FormFixture f;
  auto* canvas = f.Find<QWidget>("Picture2");
  // Before the first resize, the canvas keeps its designed place, off to the right of the client
  // area.
  QCOMPARE(canvas->geometry(), QRect(784, 168, 73, 41));  // until the first resize
  f.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
  // After the window is shown, the canvas covers the whole 712x599 client area at its origin, yet
  // stays hidden.
  QCOMPARE(canvas->geometry(), QRect(0, 0, 712, 599));
  QVERIFY(canvas->isHidden());
}

void Form1LayoutTest::settingsFileHidesSnapshotButton() {
  QTemporaryDir folder;
  // conf.ini in the program folder; it is written with CRLF line ends, spaces around one "=" and
  // an upper-case key, so the reader must accept all three.
  QFile ini(folder.filePath("conf.ini"));
  QVERIFY(ini.open(QIODevice::WriteOnly));
  ini.write("image_path = /srv/Shots/\r\nSCREENSHOT=NO\r\n");
  ini.close();
  // Built without the fixture: only the forms and the program folder are set, and every other
  // option keeps its default.
  kestavon::Form1::Options options;
  options.forms = kestavon::RegionalForms();
  options.programFolder = folder.path();
  kestavon::Form1 form(std::move(options));
  QVERIFY(form.SnapshotButton()->isHidden());
  // The image path is taken from the file as written, trailing slash included.
  QCOMPARE(form.ImagePath(), std::string("/srv/Shots/"));
}

void Form1LayoutTest::withoutSettingsFileImagesGoToProgramFolder() {
  FormFixture f;
  // With no conf.ini, images go to the program folder with a "/" appended, and the snapshot button
  // stays visible.
  QCOMPARE(QString::fromStdString(f.form->ImagePath()), f.folder.path() + "/");
  QVERIFY(!f.form->SnapshotButton()->isHidden());
}

// QTEST_MAIN supplies main() and the application object; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(Form1LayoutTest)
#include "form1_layout_test.moc"
