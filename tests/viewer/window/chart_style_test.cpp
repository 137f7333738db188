// The chart-style check box "B": it redraws the selected channel as bars or
// as a line.
#include <QCheckBox>
#include <QtTest>

#include "form_fixture.h"
#include "viewer/chart/channel_chart.h"
#include "viewer/chart/filled_sensors.h"

using kestavon::ChannelChart;
using kestavon::ChartType;
using kestavon::testing::FillSensors;
using kestavon::testing::FormFixture;

// The chart is reached through the form's accessors, after the form's own check box is clicked.
class ChartStyleTest : public QObject {
  Q_OBJECT

 private slots:
  void checkBoxSwitchesBetweenBarsAndLine();
  void checkBoxBeforeAnySelectionDrawsChannelZero();
};

void ChartStyleTest::checkBoxSwitchesBetweenBarsAndLine() {
  FormFixture f;
  FillSensors(f.form->State(), 50);
  // A selected channel starts as bars with pen width 1.
  f.form->OnChannelSelected(6);
  ChannelChart* chart = f.form->Chart();
  QCOMPARE(chart->Type(), ChartType::Bar2d);
  QCOMPARE(chart->PenWidth(), 1.0f);
  QCheckBox* check = f.form->BarsCheck();
  // One click redraws as a line with pen width 30. The row count, the value and the label of row
  // 50 stay as they were, so only the style changes.
  check->click();
  QCOMPARE(chart->Type(), ChartType::Line2d);
  QCOMPARE(chart->PenWidth(), 30.0f);
  QCOMPARE(chart->RowCount(), 50);
  QCOMPARE(chart->Value(50), 506.0);
  QCOMPARE(chart->RowLabel(50), QStringLiteral("14:50:07"));
  // A second click returns to bars with the same data.
  check->click();
  QCOMPARE(chart->Type(), ChartType::Bar2d);
  QCOMPARE(chart->PenWidth(), 1.0f);
  QCOMPARE(chart->RowCount(), 50);
  QCOMPARE(chart->Value(50), 506.0);
}

void ChartStyleTest::checkBoxBeforeAnySelectionDrawsChannelZero() {
  FormFixture f;
  FillSensors(f.form->State(), 4);
  // No OnChannelSelected call comes before this click.
  f.form->BarsCheck()->click();
  QCOMPARE(f.form->Chart()->RowCount(), 4);
  QCOMPARE(f.form->Chart()->Value(2), 20.0);  // slot 0 of record 2
  QCOMPARE(f.form->Chart()->Type(), ChartType::Line2d);
}

QTEST_MAIN(ChartStyleTest)
#include "chart_style_test.moc"
