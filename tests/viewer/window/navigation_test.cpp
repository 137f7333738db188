// Channel selection, the record scroll bar, the shown record and the refresh
// after a load, on telemetry written straight into the window's state.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>
#include <optional>

#include "form_fixture.h"
#include "viewer/chart/channel_chart.h"

using kestavon::TelemetryState;
using kestavon::testing::Fill;
using kestavon::testing::FormFixture;
using kestavon::testing::Position;
using kestavon::testing::Scroll;
using kestavon::testing::Value;

namespace {

// Sets the record scroll bar directly, and the window then shows that record, as the checks after
// each move expect.
void MoveTo(const FormFixture& f, int position) { Scroll(f)->setValue(position); }

}  // namespace

class NavigationTest : public QObject {
  Q_OBJECT

 private slots:
  void chartGroupCaptionNamesChannelAndUnit_data();
  void chartGroupCaptionNamesChannelAndUnit();
  void selectionHighlightsOneFieldAndOneButton();
  void clickingASelectedButtonKeepsItSelected();
  void positionTextFollowsTheSelectedList_data();
  void positionTextFollowsTheSelectedList();
  void lowerMaximumMovesPositionAndShowsThatRecord();
  void recordShowsBothListsAtOnePosition();
  void valueTextsUseZeroPointZeroZero_data();
  void valueTextsUseZeroPointZeroZero();
  void receiveAndBoardTimesComeFromThePowerList();
  void refreshSelectsChannelFiveAndClampsPosition();
  void refreshBringsSelectionBackToChannelFive();
  void scrollBarReportsOnlyCompletedMoves();
};

// The caption is the channel's name, then " (" with the unit label's text and ")". An empty unit
// label leaves the name alone.
void NavigationTest::chartGroupCaptionNamesChannelAndUnit_data() {
  QTest::addColumn<int>("channel");
  QTest::addColumn<QString>("unit");  // written into the unit label first; "-" keeps it
  QTest::addColumn<QString>("caption");
  QTest::newRow("Magn Z") << 5 << "-" << "Magn Z (mG)";
  // The caption ends in a blank and " (" adds a second.
  QTest::newRow("5V Curr") << 20 << "-" << "5V Curr  (mA)";
  QTest::newRow("Abacus Volt") << 12 << "-" << "Abacus Volt (V)";
  QTest::newRow("empty unit") << 9 << "" << "CPU Temp";
}

void NavigationTest::chartGroupCaptionNamesChannelAndUnit() {
  QFETCH(int, channel);
  QFETCH(QString, unit);
  QFETCH(QString, caption);
  FormFixture f;
  // Label2(channel) is that channel's unit label, overwritten before the selection reads it.
  if (unit != "-") f.Find<QLabel>(QStringLiteral("Label2(%1)").arg(channel))->setText(unit);
  f.form->OnChannelSelected(channel);
  QCOMPARE(f.form->SelectedChannel(), channel);
  QCOMPARE(f.Find<QGroupBox>("Frame1")->title(), caption);
}

void NavigationTest::selectionHighlightsOneFieldAndOneButton() {
  FormFixture f;
  Fill(f.form->State(), 3, 3);
  // Three clicks across both button groups, of which only the last, channel 5, may stay selected.
  for (const int channel : {3, 17, 5}) {
    f.Find<QRadioButton>(QStringLiteral("Option1(%1)").arg(channel))->click();
  }
  QCOMPARE(f.form->SelectedChannel(), 5);
  for (int i = 0; i < 24; ++i) {
    // The selected field's base colour is (255, 255, 192), and every other field stays white.
    const QColor expected = i == 5 ? QColor(255, 255, 192) : QColor(255, 255, 255);
    QCOMPARE(f.Find<QLineEdit>(QStringLiteral("Text1(%1)").arg(i))->palette().color(QPalette::Base), expected);
    QCOMPARE(f.Find<QRadioButton>(QStringLiteral("Option1(%1)").arg(i))->isChecked(), i == 5);
  }
  // Buttons in other containers are cleared by a direct call too.
  f.form->OnChannelSelected(12);
  QVERIFY(!f.Find<QRadioButton>("Option1(5)")->isChecked());
}

// A second click on a checked radio button must neither uncheck it nor change the channel.
void NavigationTest::clickingASelectedButtonKeepsItSelected() {
  FormFixture f;
  auto* option = f.Find<QRadioButton>("Option1(7)");
  option->click();
  option->click();
  QVERIFY(option->isChecked());
  QCOMPARE(f.form->SelectedChannel(), 7);
}

// A powers of -1 becomes nullopt. "power below position" starts at 100 and clamps to the 80 power
// records, and "no power count" keeps position 1 with maximum 0 and no count text.
void NavigationTest::positionTextFollowsTheSelectedList_data() {
  QTest::addColumn<int>("sensors");
  QTest::addColumn<int>("powers");  // -1: no power frame decoded yet
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("channel");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("position");
  QTest::newRow("sensor list") << 120 << 80 << 7 << 5 << "#7 / 120" << 120 << 7;
  QTest::newRow("power list") << 120 << 80 << 7 << 14 << "#7 / 80" << 80 << 7;
  QTest::newRow("power below position") << 120 << 80 << 100 << 14 << "#80 / 80" << 80 << 80;
  QTest::newRow("no power count") << 5 << -1 << 1 << 13 << "#1 / " << 0 << 1;
  QTest::newRow("nothing loaded") << 0 << -1 << 1 << 2 << "#1 / 0" << 0 << 1;
}

void NavigationTest::positionTextFollowsTheSelectedList() {
  QFETCH(int, sensors);
  QFETCH(int, powers);
  QFETCH(int, start);
  QFETCH(int, channel);
  QFETCH(QString, text);
  QFETCH(int, maximum);
  QFETCH(int, position);
  FormFixture f;
  Fill(f.form->State(), sensors, powers < 0 ? std::nullopt : std::optional<int>(powers));
  // Selecting channel 0 first sets the sensor range, so the move to `start` is not clamped by the
  // list of `channel`.
  f.form->OnChannelSelected(0);
  MoveTo(f, start);
  f.form->OnChannelSelected(channel);
  QCOMPARE(Position(f), text);
  QCOMPARE(f.form->ScrollMaximum(), maximum);
  QCOMPARE(Scroll(f)->value(), position);
}

void NavigationTest::lowerMaximumMovesPositionAndShowsThatRecord() {
  FormFixture f;
  Fill(f.form->State(), 120, 80);
  f.form->OnChannelSelected(0);
  MoveTo(f, 7);
  QCOMPARE(Value(f, 0), QStringLiteral("7.00"));
  // A selection leaves the values as they are while the position stays.
  f.Find<QLineEdit>("Text1(0)")->setText("marker");
  f.form->OnChannelSelected(14);
  QCOMPARE(Value(f, 0), QStringLiteral("marker"));
  // A maximum below the position moves it there and shows that record.
  f.form->OnChannelSelected(0);
  MoveTo(f, 100);
  f.form->OnChannelSelected(14);
  // At record 100 the power list of 80 caps the position at 80, so field 0 reads "80.00" and power
  // field 14 reads "-80.03".
  QCOMPARE(Scroll(f)->value(), 80);
  QCOMPARE(Value(f, 0), QStringLiteral("80.00"));
  QCOMPARE(Value(f, 14), QStringLiteral("-80.03"));
}

// Channel 11 is a power channel, so the range is the 40 power records while only 10 sensor records
// exist.
void NavigationTest::recordShowsBothListsAtOnePosition() {
  FormFixture f;
  Fill(f.form->State(), 10, 40);
  f.form->OnChannelSelected(11);
  MoveTo(f, 25);
  QCOMPARE(Position(f), QStringLiteral("#25 / 40"));
  QCOMPARE(Value(f, 11), QStringLiteral("-25.00"));
  // With the fixture's values, power channel c at record n reads minus n with (c - 11) as
  // hundredths, so channel 23 at record 25 gives "-25.12".
  QCOMPARE(Value(f, 23), QStringLiteral("-25.12"));
  // Above the sensor count the sensor fields read as an empty record.
  for (int i = 0; i <= 10; ++i) QCOMPARE(Value(f, i), QStringLiteral("0.00"));
  MoveTo(f, 9);
  // At record 9, which lies within both lists, sensor field 10 and power field 12 are filled from
  // their records again.
  QCOMPARE(Value(f, 10), QStringLiteral("9.10"));
  QCOMPARE(Value(f, 12), QStringLiteral("-9.01"));
}

// The text has two decimals, no thousands grouping and the decimal mark given to the fixture.
void NavigationTest::valueTextsUseZeroPointZeroZero_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<char>("mark");
  QTest::addColumn<QString>("text");
  QTest::newRow("pi") << 3.14159 << '.' << "3.14";
  QTest::newRow("negative half") << -0.5 << '.' << "-0.50";
  QTest::newRow("no grouping") << 1234.5 << '.' << "1234.50";
  QTest::newRow("comma") << 3.14159 << ',' << "3,14";
}

void NavigationTest::valueTextsUseZeroPointZeroZero() {
  QFETCH(double, value);
  QFETCH(char, mark);
  QFETCH(QString, text);
  FormFixture f(kestavon::RegionalForms("%Y-%m-%d", "%H:%M:%S", mark));
  TelemetryState& state = f.form->State();
  state.SensorCount = 1;
  state.SensorRecs.slot(1).Values[3] = value;
  // Only the sensor count and one value are set, and ShowRecord(1) is called directly without a
  // scroll move.
  f.form->ShowRecord(1);
  QCOMPARE(Value(f, 3), text);
}

void NavigationTest::receiveAndBoardTimesComeFromThePowerList() {
  FormFixture f;
  Fill(f.form->State(), 30, 20);
  f.form->OnChannelSelected(2);  // a sensor channel
  MoveTo(f, 12);
  QCOMPARE(f.Find<QLabel>("Label5")->text(), QStringLiteral("power rx 12"));
  // On a sensor channel, the receive and board times still come from power record 12.
  QCOMPARE(f.Find<QLineEdit>("Text6")->text(), QStringLiteral("OBC Time: power obc 12"));

  // Without power records the receive label is empty and the board time field keeps only its "OBC
  // Time: " prefix.
  FormFixture sensorsOnly;
  Fill(sensorsOnly.form->State(), 30, std::nullopt);
  sensorsOnly.form->RefreshAfterLoad();
  MoveTo(sensorsOnly, 4);
  QCOMPARE(sensorsOnly.Find<QLabel>("Label5")->text(), QString());
  QCOMPARE(sensorsOnly.Find<QLineEdit>("Text6")->text(), QStringLiteral("OBC Time: "));
}

void NavigationTest::refreshSelectsChannelFiveAndClampsPosition() {
  FormFixture f;
  TelemetryState& state = f.form->State();
  Fill(state, 60, 60);
  f.form->RefreshAfterLoad();
  // After a refresh with records, the scroll bar is enabled.
  QVERIFY(Scroll(f)->isEnabled());
  MoveTo(f, 50);
  QCOMPARE(Position(f), QStringLiteral("#50 / 60"));
  // More sensor records but only ten power records: the position drops to 10.
  Fill(state, 200, 10);
  f.form->RefreshAfterLoad();
  QCOMPARE(Scroll(f)->value(), 10);
  QCOMPARE(Position(f), QStringLiteral("#10 / 200"));
  // The maximum follows channel 5's 200 sensor records, yet the position is the 10 from the power
  // count.
  QCOMPARE(f.form->ScrollMaximum(), 200);
  QCOMPARE(Value(f, 5), QStringLiteral("10.05"));
  QCOMPARE(f.Find<QGroupBox>("Frame1")->title(), QStringLiteral("Magn Z (mG)"));
  QVERIFY(f.Find<QRadioButton>("Option1(5)")->isChecked());
  // The chart takes all 200 sensor rows, and no busy cursor is left set once the refresh returns.
  QCOMPARE(f.form->Chart()->RowCount(), 200);
  QVERIFY(!QGuiApplication::overrideCursor());
}

void NavigationTest::refreshBringsSelectionBackToChannelFive() {
  FormFixture f;
  Fill(f.form->State(), 5, 5);
  f.form->RefreshAfterLoad();
  // Channel 17 is selected between the two refreshes, and the second refresh must undo that in
  // both the buttons and the field colours.
  f.Find<QRadioButton>("Option1(17)")->click();
  f.form->RefreshAfterLoad();
  QCOMPARE(f.form->SelectedChannel(), 5);
  QVERIFY(!f.Find<QRadioButton>("Option1(17)")->isChecked());
  QCOMPARE(f.Find<QLineEdit>("Text1(17)")->palette().color(QPalette::Base), QColor(255, 255, 255));
  QCOMPARE(f.Find<QLineEdit>("Text1(5)")->palette().color(QPalette::Base), QColor(255, 255, 192));
  // The first refresh of a run shows record 1.
  FormFixture first;
  Fill(first.form->State(), 5, 5);
  first.form->RefreshAfterLoad();
  QCOMPARE(Position(first), QStringLiteral("#1 / 5"));
  QCOMPARE(Value(first, 5), QStringLiteral("1.05"));
}

void NavigationTest::scrollBarReportsOnlyCompletedMoves() {
  FormFixture f;
  Fill(f.form->State(), 30, 30);
  f.form->RefreshAfterLoad();
  QScrollBar* scroll = Scroll(f);
  // Tracking is off, so the window hears of a value only when a move completes.
  QVERIFY(!scroll->hasTracking());
  scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCOMPARE(Position(f), QStringLiteral("#2 / 30"));
  // A page step moves this bar from 2 to 3, so its page step is one record.
  scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
  QCOMPARE(Position(f), QStringLiteral("#3 / 30"));
  // Dragging the thumb shows nothing until it is released.
  scroll->setSliderDown(true);
  scroll->setSliderPosition(20);
  QCOMPARE(Position(f), QStringLiteral("#3 / 30"));
  scroll->setSliderDown(false);
  QCOMPARE(Position(f), QStringLiteral("#20 / 30"));
  // On release the window shows record 20, with field 5 at "20.05".
  QCOMPARE(Value(f, 5), QStringLiteral("20.05"));
}

// QTEST_MAIN creates the application and runs each slot with its data rows.
QTEST_MAIN(NavigationTest)
#include "navigation_test.moc"
