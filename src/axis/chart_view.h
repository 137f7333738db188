// Zoom and pan of the chart's horizontal axis, free of any widget.
//
// The axis is a line of positions: on the record axis row r covers r - 1 to
// r (its centre at r - 0.5), so the full view of n rows is 0 .. n and places
// every row where the designed chart has it; on the receive-time axis a
// position is seconds since 1970-01-01 00:00:00 of the receive-time text,
// taken as written (no time zone). A view is the stretch of that line the
// plot shows; it never leaves the full extent and never gets narrower than a
// minimum width, so no operation can lose the data off the plot.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "axis/chart_axis.h"
#include "axis/span.h"

namespace kestavon::axis {

// `view` moved and narrowed as little as needed to lie inside `extent`, at
// least `minWidth` wide (or the whole extent when that is narrower).
inline Span Clamped(Span view, Span extent, double minWidth) {
  const double full = extent.width();
  double width = std::clamp(view.width(), std::min(minWidth, full), full);
  if (!std::isfinite(width)) width = full;
  const double centre = (view.begin + view.end) / 2;
  double begin = std::isfinite(centre) ? centre - width / 2 : extent.begin;
  begin = std::clamp(begin, extent.begin, extent.end - width);
  return {begin, begin + width};
}

// Zoom by `factor` (below 1 zooms in) keeping `anchor` at the same place on
// the plot, as the mouse wheel does around the pointer.
inline Span ZoomAround(Span view, Span extent, double anchor, double factor, double minWidth) {
  const double full = extent.width();
  const double width = std::clamp(view.width() * factor, std::min(minWidth, full), full);
  anchor = std::clamp(anchor, view.begin, view.end);
  const double share = view.width() > 0 ? std::clamp((anchor - view.begin) / view.width(), 0.0, 1.0) : 0.5;
  const double begin = std::clamp(anchor - share * width, extent.begin, extent.end - width);
  return {begin, begin + width};
}

// The view moved by `delta` positions, stopped at the ends of the extent.
inline Span PanBy(Span view, Span extent, double delta) {
  const Span inside = Clamped(view, extent, 0);
  const double begin = std::clamp(inside.begin + delta, extent.begin, extent.end - inside.width());
  return {begin, begin + inside.width()};
}

// The view from a to b in either order, as a rubber band chooses it; a band
// reaching past an end stops there.
inline Span Between(double a, double b, Span extent, double minWidth) {
  a = std::clamp(a, extent.begin, extent.end);
  b = std::clamp(b, extent.begin, extent.end);
  return Clamped({std::min(a, b), std::max(a, b)}, extent, minWidth);
}

// Pixel of a position on a plot of `width` pixels from `left`, and back.
inline double ToPixel(double position, Span view, double left, double width) {
  return left + (position - view.begin) * width / view.width();
}
inline double FromPixel(double x, Span view, double left, double width) {
  return view.begin + (x - left) * view.width() / width;
}

// The full record axis of `rows` rows.
inline Span RecordExtent(int rows) { return {0, static_cast<double>(std::max(rows, 1))}; }

struct RowRange {
  int first = 1;  // 0 when no row is in view
  int last = 0;
  int count() const { return first >= 1 && last >= first ? last - first + 1 : 0; }
};

// Rows whose centre lies in the view.
inline RowRange VisibleRows(Span view, int rows) {
  if (rows <= 0) return {0, -1};
  const int first = std::max(1, static_cast<int>(std::ceil(view.begin + 0.5 - 1e-9)));
  const int last = std::min(rows, static_cast<int>(std::floor(view.end + 0.5 + 1e-9)));
  if (last < first) return {0, -1};
  return {first, last};
}

// Indices [first, last) of the ascending `positions` that lie in the view.
struct IndexRange {
  size_t first = 0;
  size_t last = 0;
  size_t count() const { return last - first; }
};
inline IndexRange VisibleIndices(std::span<const double> positions, Span view) {
  const auto begin = std::lower_bound(positions.begin(), positions.end(), view.begin);
  const auto end = std::upper_bound(begin, positions.end(), view.end);
  return {static_cast<size_t>(begin - positions.begin()), static_cast<size_t>(end - positions.begin())};
}

// The index within `in` whose position is nearest to `at`; the earlier one on
// a tie. None when `in` is empty.
inline std::optional<size_t> NearestIndex(std::span<const double> positions, IndexRange in, double at) {
  if (in.count() == 0) return std::nullopt;
  const auto from = positions.begin() + static_cast<std::ptrdiff_t>(in.first);
  const auto to = positions.begin() + static_cast<std::ptrdiff_t>(in.last);
  auto it = std::lower_bound(from, to, at);
  if (it == to) return in.last - 1;
  if (it != from && at - *(it - 1) <= *it - at) --it;
  // Several records can share one receive second: take the first of them.
  it = std::lower_bound(from, it, *it);
  return static_cast<size_t>(it - positions.begin());
}

// The smallest step of 1, 2 or 5 times a power of ten that is at least
// `atLeast` (whole rows, at least 1).
inline int NiceRowStep(double atLeast) {
  if (!(atLeast > 1)) return 1;
  return static_cast<int>(std::lround(NiceStep(atLeast)));
}

// Rows of a zoomed record axis that get a label: 1, 1 + step, ... within
// first..last, so a label stays with its row as the view moves.
inline std::vector<int> RowMarks(RowRange range, int step) {
  std::vector<int> marks;
  if (range.count() == 0 || step < 1) return marks;
  int r = range.first + (step - (range.first - 1) % step) % step;
  for (; r <= range.last; r += step) marks.push_back(r);
  return marks;
}

// More records than pixel columns: each column shows the smallest and the
// largest value of its records. `positions` ascend; the record at p goes into
// column floor((p - offset - view.begin) * columns / view.width()), kept
// inside the plot. On the record axis the offset is 0.5, so a row goes by its
// left edge (r - 1) and the full view puts rows into the same columns as
// ColumnEnvelope does.
inline std::vector<ColumnSpan> ColumnEnvelopeIn(std::span<const double> positions, double offset,
                                                std::span<const double> values, IndexRange in, Span view,
                                                int columns) {
  std::vector<ColumnSpan> spans(static_cast<size_t>(std::max(columns, 0)));
  if (columns <= 0 || !(view.width() > 0)) return spans;
  for (size_t i = in.first; i < in.last; ++i) {
    const double at = std::floor((positions[i] - offset - view.begin) * columns / view.width());
    spans[static_cast<size_t>(std::clamp(at, 0.0, columns - 1.0))].Take(values[i]);
  }
  return spans;
}

// The usual distance between neighbouring records: the median of the
// distances between distinct ascending times; none with fewer than two.
inline std::optional<double> MedianStep(std::span<const double> times) {
  std::vector<double> steps;
  for (size_t i = 1; i < times.size(); ++i) {
    if (times[i] > times[i - 1]) steps.push_back(times[i] - times[i - 1]);
  }
  if (steps.empty()) return std::nullopt;
  auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  return *middle;
}

// Where a line over receive times breaks: neighbours further apart than ten
// times the usual step, and never less than a minute, lie in different
// passes. Infinite (no break) without a usual step.
inline double GapThreshold(std::optional<double> medianStep) {
  return medianStep ? std::max(60.0, 10 * *medianStep) : INFINITY;
}

}  // namespace kestavon::axis
