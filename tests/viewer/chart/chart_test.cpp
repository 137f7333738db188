// The channel chart: what DrawChart writes into it for a channel and what the
// widget draws for many rows.
#include <QImage>
#include <QtTest>

#include "viewer/chart/channel_chart.h"
#include "viewer/chart/draw_chart.h"
#include "viewer/chart/filled_sensors.h"

using kestavon::ChannelChart;
using kestavon::ChartType;
using kestavon::TelemetryState;
using kestavon::testing::FillSensors;

class ChartTest : public QObject {
  Q_OBJECT

 private slots:
  void categorySpacingFollowsRowCount_data();
  void categorySpacingFollowsRowCount();
  void rowsCarryValuesAndTimeOfDayLabels();
  void rowLabelFromReceiveTime_data();
  void rowLabelFromReceiveTime();
  void powerChannelDrawsPowerListOnly();
  void fewerRowsReplaceMoreRows();
  void cellsOutsideTheTableAreRefused();
  void spikeAmongTenThousandRowsIsDrawn_data();
  void spikeAmongTenThousandRowsIsDrawn();
  void hoverNamesRowRecordValueAndUnit();
  void hoverFollowsRowsAndSizeWithoutAPaint();
};

void ChartTest::categorySpacingFollowsRowCount_data() {
  QTest::addColumn<int>("rows");
  QTest::addColumn<bool>("automatic");
  QTest::addColumn<int>("divisions");  // expected for labels and ticks when not automatic
  QTest::newRow("none") << 0 << true << 0;
  QTest::newRow("40") << 40 << true << 0;
  QTest::newRow("41") << 41 << false << 1;
  QTest::newRow("60") << 60 << false << 2;
  QTest::newRow("100") << 100 << false << 2;
  QTest::newRow("140") << 140 << false << 4;
  QTest::newRow("10000") << 10000 << false << 250;
}

void ChartTest::categorySpacingFollowsRowCount() {
  QFETCH(int, rows);
  QFETCH(bool, automatic);
  QFETCH(int, divisions);
  TelemetryState state;
  FillSensors(state, rows);
  ChannelChart chart;
  // Divisions left over from an earlier chart stay when spacing is automatic.
  chart.SetDivisionsPerLabel(7);
  chart.SetDivisionsPerTick(7);
  kestavon::DrawChart(chart, state, 3, true);
  QCOMPARE(chart.RowCount(), rows);
  QCOMPARE(chart.AutoCategorySpacing(), automatic);
  QCOMPARE(chart.DivisionsPerLabel(), automatic ? 7 : divisions);
  QCOMPARE(chart.DivisionsPerTick(), automatic ? 7 : divisions);
}

void ChartTest::rowsCarryValuesAndTimeOfDayLabels() {
  TelemetryState state;
  FillSensors(state, 3);
  state.SensorRecs.slot(2).RxTime.clear();  // only this row gets its number
  ChannelChart chart;
  kestavon::DrawChart(chart, state, 4, true);
  QCOMPARE(chart.RowCount(), 3);
  QCOMPARE(chart.Value(1), 14.0);
  QCOMPARE(chart.Value(3), 34.0);
  QCOMPARE(chart.RowLabel(1), QStringLiteral("14:01:07"));
  QCOMPARE(chart.RowLabel(2), QStringLiteral("2"));
  QCOMPARE(chart.RowLabel(3), QStringLiteral("14:03:07"));
}

void ChartTest::rowLabelFromReceiveTime_data() {
  QTest::addColumn<QString>("rxTime");
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("label");
  QTest::newRow("full") << "2016-04-03 14:05:09" << 1 << "14:05:09";
  QTest::newRow("empty") << "" << 17 << "17";
  QTest::newRow("shorter") << "2016-04-03 14:0" << 1 << "14:0";
  QTest::newRow("eleven characters") << "2016-04-03 " << 1 << "";
  QTest::newRow("longer") << "2016-04-03 14:05:09xyz" << 1 << "14:05:09";
}

void ChartTest::rowLabelFromReceiveTime() {
  QFETCH(QString, rxTime);
  QFETCH(int, row);
  QFETCH(QString, label);
  kestavon::TlmRecord record;
  record.RxTime = rxTime.toStdString();
  QCOMPARE(kestavon::RowLabelFor(record, row), label);
}

void ChartTest::powerChannelDrawsPowerListOnly() {
  TelemetryState state;
  FillSensors(state, 30);
  state.PowerCount = 2;
  state.PowerRecs.slot(1).Values[9] = -7.5;
  state.PowerRecs.slot(2).Values[9] = 8.25;
  ChannelChart chart;
  kestavon::DrawChart(chart, state, 20, true);
  QCOMPARE(chart.RowCount(), 2);
  QCOMPARE(chart.Value(1), -7.5);
  QCOMPARE(chart.Value(2), 8.25);
  QCOMPARE(chart.RowLabel(1), QStringLiteral("1"));
  // Before any power frame a power channel has no rows.
  TelemetryState sensorsOnly;
  FillSensors(sensorsOnly, 30);
  kestavon::DrawChart(chart, sensorsOnly, 20, true);
  QCOMPARE(chart.RowCount(), 0);
  QVERIFY(chart.AutoCategorySpacing());
}

void ChartTest::fewerRowsReplaceMoreRows() {
  TelemetryState many;
  FillSensors(many, 120);
  TelemetryState few;
  FillSensors(few, 3);
  ChannelChart chart;
  kestavon::DrawChart(chart, many, 0, true);
  kestavon::DrawChart(chart, few, 0, false);
  QCOMPARE(chart.RowCount(), 3);
  QVERIFY(chart.AutoCategorySpacing());
  QCOMPARE(chart.Value(3), 30.0);
  // A channel outside the table changes only the style.
  kestavon::DrawChart(chart, many, 24, true);
  QCOMPARE(chart.RowCount(), 3);
  QCOMPARE(chart.Type(), ChartType::Bar2d);
}

void ChartTest::cellsOutsideTheTableAreRefused() {
  ChannelChart chart;
  QVERIFY(!chart.SetValue(1.0));  // nothing selected yet
  chart.SetRowCount(2);
  QVERIFY(!chart.SelectCell(0, 1));
  QVERIFY(!chart.SelectCell(3, 1));
  QVERIFY(!chart.SelectCell(1, 2));
  QVERIFY(chart.SelectCell(2, 1));
  QVERIFY(chart.SetValue(4.5));
  QVERIFY(chart.SetRowLabel("x"));
  QCOMPARE(chart.Value(2), 4.5);
  QCOMPARE(chart.RowLabel(2), QStringLiteral("x"));
  chart.SetRowCount(1);  // the selected row is gone
  QVERIFY(!chart.SetValue(1.0));
}

void ChartTest::spikeAmongTenThousandRowsIsDrawn_data() {
  QTest::addColumn<bool>("bars");
  QTest::newRow("bars") << true;
  QTest::newRow("line") << false;
}

void ChartTest::spikeAmongTenThousandRowsIsDrawn() {
  QFETCH(bool, bars);
  ChannelChart chart;
  chart.resize(681, 289);
  chart.SetChartType(bars ? ChartType::Bar2d : ChartType::Line2d);
  chart.SetPenWidth(bars ? 1 : 30);
  chart.SetRowCount(10000);
  chart.SetAutoCategorySpacing(false);
  chart.SetDivisionsPerLabel(250);
  chart.SetDivisionsPerTick(250);
  for (int r = 1; r <= 10000; ++r) {
    chart.SelectCell(r, 1);
    chart.SetValue(r == 6001 ? 100.0 : 1.0);
    chart.SetRowLabel(QString::number(r));
  }
  const QImage image = chart.grab().toImage();
  // The spike's column reaches the upper half of the plot; every other
  // column stays near the bottom. Look for dark series pixels up there.
  int spikeColumns = 0;
  int firstColumn = -1;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 5; y < image.height() / 2; ++y) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() > 120 && c.red() < 60 && c.green() < 110) {
        ++spikeColumns;
        if (firstColumn < 0) firstColumn = x;
        break;
      }
    }
  }
  QVERIFY(spikeColumns >= 1);
  QVERIFY(spikeColumns <= 4);
  // The column lies six tenths of the way across the plot.
  QVERIFY(firstColumn > image.width() / 2);
  QVERIFY(firstColumn < image.width() * 7 / 10);
}

void ChartTest::hoverNamesRowRecordValueAndUnit() {
  ChannelChart chart;
  chart.resize(681, 289);
  chart.SetRowCount(2);
  chart.SelectCell(2, 1);
  chart.SetValue(-3.456);
  chart.SetRowLabel("14:05:09");
  chart.SetValueUnit("mA");
  chart.grab();  // lays out the plot
  const QString right = chart.HoverText(chart.width() * 3 / 4);  // the second of two rows
  QVERIFY2(right.contains("14:05:09") && right.contains("#2") && right.contains("-3.46") &&
               right.endsWith("mA"),
           qPrintable(right));
  QCOMPARE(chart.HoverText(0), QString());  // left of the plot
}

void ChartTest::hoverFollowsRowsAndSizeWithoutAPaint() {
  // The hover readout works out the plot itself: never painted, the chart
  // still names the row under the mouse, and a new row count or width moves
  // the rows at once.
  ChannelChart chart;
  chart.resize(681, 289);
  const int rightOfMiddle = 360;
  chart.SetRowCount(2);
  QVERIFY(chart.HoverText(rightOfMiddle).contains("#2"));
  chart.SetRowCount(4);
  QVERIFY(chart.HoverText(rightOfMiddle).contains("#3"));
  chart.resize(300, 289);
  QCOMPARE(chart.HoverText(400), QString());  // right of the narrower plot
}

QTEST_MAIN(ChartTest)
#include "chart_test.moc"
