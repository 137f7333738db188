// The window with limits: value field colours, channel markers, the counts,
// the chart's bounds, the limits table and its saving, the events window and
// the live notification.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "decode/channel_table.h"
#include "limits/limits_file.h"
#include "viewer/chart/channel_chart.h"
#include "viewer/limits/limit_events_window.h"
#include "viewer/limits/limits_dialog.h"
#include "viewer/limits/window_limits.h"
#include "viewer/shared/limit_colours.h"
#include "viewer/shared/window_look.h"
#include "viewer/window/channel_cells.h"
#include "viewer/window/form_fixture.h"

namespace kestavon {

using testing::FormFixture;

class LimitsWindowTest : public QObject {
  Q_OBJECT

 private:
  // Sensor record n holds n + slot / 100 (Fill): with these limits channel 3
  // is green at record 1, yellow at 2 and red from 3 on.
  static LimitsTable Channel3Limits() {
    LimitsTable table;
    table[3] = ChannelLimits{{}, {}, 2, 3, 1};
    return table;
  }
  // A window after a load of `sensors` records with channel 3's limits.
  std::unique_ptr<FormFixture> Loaded(int sensors) {
    auto f = std::make_unique<FormFixture>();
    testing::Fill(f->form->State(), sensors, 0);
    f->form->Limits().SetTable(Channel3Limits());
    f->form->RefreshAfterLoad();
    return f;
  }
  QTemporaryDir config_;

 private slots:
  void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path())); }

  void valueFieldsTakeTheShownRecordsStateColours_data() {
    QTest::addColumn<int>("record");
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    const QColor plainText = QApplication::palette().color(QPalette::Text);
    QTest::newRow("green") << 1 << QColor(look::kWhite) << plainText;
    QTest::newRow("yellow") << 2 << look::kYellowState << QColor(Qt::black);
    QTest::newRow("red") << 3 << look::kRedState << QColor(Qt::white);
  }
  void valueFieldsTakeTheShownRecordsStateColours() {
    QFETCH(int, record);
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    auto f = Loaded(4);
    // Through red and back, so a colour left behind would show.
    f->form->ShowRecord(4);
    f->form->ShowRecord(record);
    const QLineEdit* field = f->form->Cells().Value(3);
    QCOMPARE(field->palette().color(QPalette::Base), base);
    QCOMPARE(field->palette().color(QPalette::Text), text);
    // A channel without limits keeps the selection's colours.
    QCOMPARE(f->form->Cells().Value(5)->palette().color(QPalette::Base), look::kLightYellow);
  }

  void selectingTheColouredChannelKeepsItsStateColour() {
    auto f = Loaded(4);
    f->form->ShowRecord(3);
    f->form->OnChannelSelected(3);
    QCOMPARE(f->form->Cells().Value(3)->palette().color(QPalette::Base), look::kRedState);
    f->form->ShowRecord(1);
    QCOMPARE(f->form->Cells().Value(3)->palette().color(QPalette::Base), look::kLightYellow);
  }

  void alarmMarksTheButtonAndIsCountedWithoutChangingCaptions() {
    auto f = Loaded(4);
    const QRadioButton* option = f->form->Cells().Option(3);
    QVERIFY(!option->icon().isNull());
    QCOMPARE(option->text(), QStringLiteral("Magn X"));
    QVERIFY(f->form->Cells().Option(4)->icon().isNull());
    QCOMPARE(f->form->Limits().Counts()->text(), QStringLiteral("1 red, 0 yellow"));
    QVERIFY(f->form->Limits().Counts()->isVisibleTo(f->form.get()));
    // Green again: no marker, nothing counted.
    f->form->Limits().SetTable({});
    QVERIFY(option->icon().isNull());
    QVERIFY(!f->form->Limits().Counts()->isVisibleTo(f->form.get()));
  }

  void chartDrawsTheSelectedChannelsBoundsAndRedBars() {
    auto f = Loaded(5);
    const auto redPixels = [&] {
      const QImage image = f->form->Chart()->RenderImage(1).convertToFormat(QImage::Format_RGB32);
      int count = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += QColor(image.pixel(x, y)) == look::kRedState;
      }
      return count;
    };
    f->form->OnChannelSelected(3);
    QCOMPARE(f->form->Chart()->Limits(), Channel3Limits()[3]);
    const int withLimits = redPixels();
    QVERIFY2(withLimits > 50, qPrintable(QString::number(withLimits)));
    f->form->OnChannelSelected(4);
    QVERIFY(!f->form->Chart()->Limits());
    QCOMPARE(redPixels(), 0);
  }

  void limitsTableIsCheckedAndSavedToTheUsersFile() {
    auto f = Loaded(4);
    const QString path = config_.filePath(QStringLiteral("kestavon/limits.conf"));
    QCOMPARE(QString::fromStdString(f->form->Limits().FilePath()), path);
    QString refusal;
    f->form->Limits().runDialog = [&](LimitsDialog& dialog) {
      dialog.Table()->item(22, LimitsDialog::kRedLow)->setText(QStringLiteral("9"));
      dialog.Table()->item(22, LimitsDialog::kYellowLow)->setText(QStringLiteral("6.5"));
      const bool refused = !dialog.EnteredTable();
      refusal = dialog.ErrorText();
      return refused;  // saves nothing: the table is refused
    };
    f->form->Limits().OpenLimitsTable();
    QVERIFY2(refusal.contains(QStringLiteral("Channel 22 (Bat Volt): RED_LOW 9 is above YELLOW_LOW 6.5")),
             qPrintable(refusal));
    QVERIFY(!QFile::exists(path));

    f->form->Limits().runDialog = [](LimitsDialog& dialog) {
      dialog.Table()->item(22, LimitsDialog::kRedLow)->setText(QStringLiteral("6.2"));
      dialog.Table()->item(22, LimitsDialog::kYellowLow)->setText(QStringLiteral("6.6"));
      dialog.Table()->item(22, LimitsDialog::kPersistence)->setText(QStringLiteral("3"));
      dialog.Table()->item(3, LimitsDialog::kYellowHigh)->setText(QString());
      return true;
    };
    f->form->Limits().OpenLimitsTable();
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const LimitsParse parse = ParseLimits(saved.readAll().toStdString());
    QVERIFY(parse.ok());
    QCOMPARE(parse.table[22], (std::optional<ChannelLimits>(ChannelLimits{6.2, 6.6, {}, {}, 3})));
    QCOMPARE(parse.table[3], (std::optional<ChannelLimits>(ChannelLimits{{}, {}, {}, 3, 1})));
    // In force at once; nothing else in the folder (no temporary file, no conf.ini).
    QCOMPARE(f->form->Limits().Evaluation().table(), parse.table);
    QCOMPARE(QDir(config_.filePath(QStringLiteral("kestavon"))).entryList(QDir::Files),
             QStringList{QStringLiteral("limits.conf")});
  }

  void eventsAreNewestFirstAndAcknowledgedOnesStayGreyedAsHistory() {
    auto f = std::make_unique<FormFixture>();
    TelemetryState& state = f->form->State();
    LimitsTable table;
    table[0] = ChannelLimits{{}, {}, 5, {}, 1};
    table[1] = ChannelLimits{{}, {}, 5, {}, 1};
    f->form->Limits().SetTable(table);
    const auto append = [&](double channel0, double channel1) {
      TlmRecord& r = state.SensorRecs.slot(++state.SensorCount);
      r.RxTime = "t" + std::to_string(state.SensorCount);
      r.Values[0] = channel0;
      r.Values[1] = channel1;
    };
    append(6, 0);  // channel 0 rises
    append(0, 6);  // channel 0 falls, channel 1 rises
    f->form->Limits().Update(false);
    f->form->Limits().OpenEvents();
    QTreeWidget* rows = f->form->Limits().Events()->Rows();
    QCOMPARE(rows->topLevelItemCount(), 2);
    QCOMPARE(rows->topLevelItem(0)->text(LimitEventsWindow::kChannel), QStringLiteral("1 Gyro Y"));
    QCOMPARE(rows->topLevelItem(1)->text(LimitEventsWindow::kChannel), QStringLiteral("0 Gyro X"));
    QCOMPARE(rows->topLevelItem(1)->text(LimitEventsWindow::kFirstTime), QStringLiteral("t1"));
    QCOMPARE(rows->topLevelItem(1)->text(LimitEventsWindow::kLevel), QStringLiteral("yellow"));

    rows->topLevelItem(1)->setSelected(true);
    f->form->Limits().Events()->AcknowledgeSelected();
    QCOMPARE(rows->topLevelItemCount(), 2);  // fallen and acknowledged: greyed, still there
    QCOMPARE(rows->topLevelItem(1)->foreground(0).color(), QColor(Qt::gray));
    QVERIFY(rows->topLevelItem(0)->foreground(0).color() != QColor(Qt::gray));

    append(7, 0);  // channel 0 rises again
    f->form->Limits().Update(false);
    QCOMPARE(rows->topLevelItemCount(), 3);
    QCOMPARE(rows->topLevelItem(0)->text(LimitEventsWindow::kFirst), QStringLiteral("3"));
    QCOMPARE(rows->topLevelItem(0)->text(LimitEventsWindow::kChannel), QStringLiteral("0 Gyro X"));
    QCOMPARE(rows->topLevelItem(1)->text(LimitEventsWindow::kChannel), QStringLiteral("1 Gyro Y"));
    // The acknowledged rise stays below, greyed.
    QCOMPARE(rows->topLevelItem(2)->text(LimitEventsWindow::kFirst), QStringLiteral("1"));
    QCOMPARE(rows->topLevelItem(2)->foreground(0).color(), QColor(Qt::gray));

    // Acknowledge all greys every row and removes none.
    f->form->Limits().Events()->AcknowledgeAll();
    append(0, 0);
    append(8, 8);  // both rise once more
    f->form->Limits().Update(false);
    QCOMPARE(rows->topLevelItemCount(), 5);
    for (int row = 2; row < 5; ++row) QCOMPARE(rows->topLevelItem(row)->foreground(0).color(), QColor(Qt::gray));
  }

  // A sensor and a power channel rise in the same load: the rows follow the
  // receive times, not the order in which the two lists were judged. Worst
  // values read as the value fields do, with the channel's unit.
  void eventsFollowReceiveTimesAcrossBothListsAndWorstValuesCarryTheirUnit() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto f = std::make_unique<FormFixture>();
    TelemetryState& state = f->form->State();
    LimitsTable table;
    table[0] = ChannelLimits{{}, {}, 5, {}, 1};
    table[11] = ChannelLimits{{}, {}, 5, {}, 1};
    f->form->Limits().SetTable(table);
    TlmRecord& sensor = state.SensorRecs.slot(++state.SensorCount);
    sensor.RxTime = "2016-04-03 10:00:05";
    sensor.Values[0] = 12345.678;
    state.PowerCount = 1;
    TlmRecord& power = state.PowerRecs.slot(1);
    power.RxTime = "2016-04-03 10:00:03";
    power.Values[0] = 9;
    f->form->Limits().Update(false);
    f->form->Limits().OpenEvents();
    QTreeWidget* rows = f->form->Limits().Events()->Rows();
    QLocale::setDefault(QLocale::c());
    QCOMPARE(rows->topLevelItemCount(), 2);
    QCOMPARE(rows->topLevelItem(0)->text(LimitEventsWindow::kChannel).section(' ', 0, 0), QStringLiteral("0"));
    QCOMPARE(rows->topLevelItem(1)->text(LimitEventsWindow::kChannel).section(' ', 0, 0), QStringLiteral("11"));
    const QString unit0 = QString::fromLatin1(Channel(0).unit.data(), qsizetype(Channel(0).unit.size())).trimmed();
    QVERIFY(!unit0.isEmpty());
    QCOMPARE(rows->topLevelItem(0)->text(LimitEventsWindow::kWorst), QStringLiteral("12345,68 ") + unit0);
  }

  // --limits FILE with an error: the window opens without limits and says
  // why, as it does for its own limits.conf.
  void limitsFileGivenWithAnErrorIsSaidInTheWindow() {
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.conf"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# bounds\n9 - - 60 70\n9 - - 61 71\n");
    file.close();
    FormFixture f(RegionalForms(), {}, 500, QFile::encodeName(bad).toStdString());
    QCOMPARE(f.notices.size(), 1);
    QVERIFY2(f.notices.front().startsWith(bad + QStringLiteral(": line 3: channel 9 is given twice")),
             qPrintable(f.notices.front()));
    QVERIFY(f.notices.front().endsWith(QStringLiteral("; there are no limits")));
    QVERIFY(!HasAnyLimits(f.form->Limits().Evaluation().table()));
  }

  // The selected field's light yellow and the yellow of an alarm must not be
  // mistaken for each other: the alarm's is clearly darker, and its black
  // text still reads.
  void limitYellowStandsApartFromTheSelectedFieldsYellow() {
    auto f = Loaded(2);  // channel 3 yellow at record 2
    f->form->Cells().Option(3)->click();
    f->form->MoveToRecord(2);
    QLineEdit* field = f->form->Cells().Value(3);
    QCOMPARE(field->palette().color(QPalette::Base), look::kYellowState);
    QVERIFY(look::ContrastRatio(look::kYellowState, look::kLightYellow) >= 1.8);
    QVERIFY(look::ContrastRatio(field->palette().color(QPalette::Text), look::kYellowState) >= 4.5);
    f->form->MoveToRecord(1);  // green: the selection's yellow again
    QCOMPARE(field->palette().color(QPalette::Base), look::kLightYellow);
  }

  void escapeClosesTheEventsWindow() {
    auto f = Loaded(4);
    f->form->Limits().OpenEvents();
    LimitEventsWindow* events = f->form->Limits().Events();
    QVERIFY(events->isVisible());
    QTest::keyClick(events->Rows(), Qt::Key_Escape);
    QVERIFY(!events->isVisible());
  }

  // Clear records empties the lists; the alarms, counts and events of the
  // records that went go too, and the records read afterwards are judged
  // from the first on, not from where the old lists ended.
  void clearRecordsStartsTheLimitsOver() {
    auto f = Loaded(4);  // channel 3 red from record 3
    f->form->Limits().OpenEvents();
    QTreeWidget* rows = f->form->Limits().Events()->Rows();
    QCOMPARE(rows->topLevelItemCount(), 2);  // yellow at 2, red at 3
    f->askAnswers.push_back(true);
    f->Find<QAction>("MnuClearRecords")->trigger();
    QCOMPARE(f->form->State().SensorCount, 0);
    QCOMPARE(f->form->Limits().Counts()->text(), QStringLiteral("0 red, 0 yellow"));
    QVERIFY(f->form->Cells().Option(3)->icon().isNull());
    QCOMPARE(rows->topLevelItemCount(), 0);

    testing::Fill(f->form->State(), 2, 0);  // green at 1, yellow at 2
    f->form->RefreshAfterLoad();
    QCOMPARE(f->form->Limits().Counts()->text(), QStringLiteral("0 red, 1 yellow"));
    QCOMPARE(f->form->Limits().Evaluation().Summary(3).records, 2);
    QCOMPARE(rows->topLevelItemCount(), 1);
    QCOMPARE(rows->topLevelItem(0)->text(LimitEventsWindow::kFirst), QStringLiteral("2"));
  }

  void liveRedAlarmSendsOneNotification() {
    auto f = std::make_unique<FormFixture>();
    QStringList sent;
    f->form->Limits().notify = [&](const QString& summary, const QString&) { sent << summary; };
    f->form->Limits().SetTable(Channel3Limits());
    TelemetryState& state = f->form->State();
    testing::Fill(state, 4, 0);  // yellow at 2, red from 3
    f->form->Limits().Update(true);
    QCOMPARE(sent, QStringList{QStringLiteral("Magn X is red")});
    testing::Fill(state, 6, 0);  // still red: nothing new
    f->form->Limits().Update(true);
    QCOMPARE(sent.size(), 1);
  }
};

}  // namespace kestavon

QTEST_MAIN(kestavon::LimitsWindowTest)
#include "limits_window_test.moc"
