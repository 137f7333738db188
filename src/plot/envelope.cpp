/*
 * Reduces a series to what a view of a given width can show. The points inside the view are found
 * by binary search, split at the series' pass starts, and walked column by column. Each column's
 * end is found by another binary search and its extent by the series' min/max pyramid, so the work
 * grows with columns and passes rather than with points.
 */
#include "plot/envelope.h"

#include <algorithm>
#include <cmath>

namespace kestavon::plot {

std::vector<EnvelopeRun> Envelope(const PlotSeries& series, TimeRange view, int columns) {
  std::vector<EnvelopeRun> runs;
  if (columns <= 0 || !(view.width() > 0) || series.empty()) return runs;
  const std::vector<double>& times = series.times();
  const std::vector<double>& values = series.values();
  const size_t first = series.LowerBound(view.begin);
  const size_t last = series.UpperBound(view.end);
  // For example, a view of 0..100 over 10 columns gives 10 seconds per column, so a point at 25
  // lies in column 2, whose end is 30.
  const double perColumn = view.width() / columns;
  const auto columnOf = [&](double time) {
    const double x = std::floor((time - view.begin) / perColumn);
    // The clamp keeps rounding at either edge, and a point exactly at view.end, inside columns
    // 0..columns-1.
    return std::clamp(static_cast<int>(x), 0, columns - 1);
  };
  size_t runFirst = first;
  while (runFirst < last) {
    // Each run stops at the next pass start inside the view, so no run spans a pass break.
    const size_t runLast = series.NextPassStart(runFirst, last);
    EnvelopeRun run;
    for (size_t i = runFirst; i < runLast;) {
      const int x = columnOf(times[i]);
      size_t end = runLast;
      // The last column needs no search: it takes every remaining point of the run.
      if (x < columns - 1) {
        const double columnEnd = view.begin + (x + 1) * perColumn;
        end = static_cast<size_t>(std::lower_bound(times.begin() + static_cast<long>(i),
                                                   times.begin() + static_cast<long>(runLast), columnEnd) -
                                  times.begin());
        // Rounding can put a point on its column's end: it still belongs here.
        end = std::max(end, i + 1);
      }
      // Always at least one point, since end is at least i + 1.
      const MinMaxPyramid::Range range = series.Extent(i, end);
      run.push_back({x, range.min, range.max, values[i], values[end - 1]});
      i = end;
    }
    runs.push_back(std::move(run));
    runFirst = runLast;
  }
  return runs;
}

}  // namespace kestavon::plot
