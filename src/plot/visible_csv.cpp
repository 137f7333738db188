#include "plot/visible_csv.h"

#include <cstdio>
#include <queue>

#include "plot/time_axis.h"

namespace kestavon::plot {

std::vector<std::string> VisibleCsvLines(const std::vector<CsvSeries>& series, TimeRange view) {
  std::vector<std::string> lines{"RxTime;Channel;Caption;Unit;Value"};
  // A merge of the series by time: each is already in time order.
  struct Cursor {
    double time;
    size_t which;
    size_t at;
    size_t end;
  };
  const auto later = [](const Cursor& a, const Cursor& b) {
    return a.time != b.time ? a.time > b.time : a.which > b.which;
  };
  std::priority_queue<Cursor, std::vector<Cursor>, decltype(later)> next(later);
  for (size_t i = 0; i < series.size(); ++i) {
    const PlotSeries& s = *series[i].series;
    const size_t first = s.LowerBound(view.begin), last = s.UpperBound(view.end);
    if (first < last) next.push({s.times()[first], i, first, last});
  }
  while (!next.empty()) {
    Cursor c = next.top();
    next.pop();
    const CsvSeries& out = series[c.which];
    char value[40];
    std::snprintf(value, sizeof value, "%.15g", out.series->values()[c.at]);
    lines.push_back(UtcText(c.time) + ";" + std::to_string(out.series->channel()) + ";" + out.caption + ";" +
                    out.unit + ";" + value);
    if (++c.at < c.end) {
      c.time = out.series->times()[c.at];
      next.push(c);
    }
  }
  return lines;
}

}  // namespace kestavon::plot
