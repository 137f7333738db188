#include "viewer/chart/draw_chart.h"

#include "decode/channel_table.h"
#include "axis/chart_axis.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {

QString RowLabelFor(const TlmRecord& record, int row) {
  if (record.RxTime.empty()) return QString::number(row);
  if (record.RxTime.size() < 12) return QString();
  return FromWindows1252(std::string_view(record.RxTime).substr(11, 8));
}

void DrawChart(ChannelChart& chart, const TelemetryState& state, int channel, bool barsTicked) {
  if (barsTicked) {
    chart.SetChartType(ChartType::Bar2d);
    chart.SetPenWidth(1);
  } else {
    chart.SetChartType(ChartType::Line2d);
    chart.SetPenWidth(30);
  }
  if (!IsValidChannel(channel)) return;
  const ChannelInfo& info = Channel(channel);
  const RecordList& list = ListOf(state, channel);
  const int n = CountOf(state, channel);

  chart.SetRowCount(static_cast<int16_t>(n));
  if (n > 40) {
    const auto k = static_cast<int16_t>(axis::CategoryDivisions(n));
    chart.SetAutoCategorySpacing(false);
    chart.SetDivisionsPerTick(k);
    chart.SetDivisionsPerLabel(k);
  } else {
    chart.SetAutoCategorySpacing(true);
  }
  for (int r = 1; r <= n; ++r) {
    // A row the chart does not have is skipped, as every refused step is.
    if (!chart.SelectCell(r, 1)) continue;
    const TlmRecord& record = list.at(r);
    chart.SetValue(record.Values[static_cast<size_t>(info.slot)]);
    chart.SetRowLabel(RowLabelFor(record, r));
    // Not drawn on the record axis; places the row on the receive-time axis.
    chart.SetRowReceiveTime(record.RxTime.Seconds());
  }
}

}  // namespace kestavon
