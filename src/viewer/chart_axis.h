// The chart's arithmetic, free of any widget so it can be tested headless:
// category spacing for many rows, value-axis scaling with readable ticks,
// where a row lands on the plot, and the per-column envelope used when there
// are more rows than pixel columns.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace kestavon::chart {

// Rows from one category label (and tick) to the next for a chart of n rows:
// 0 for n <= 40 (automatic spacing), else n / 40 rounded to the nearest whole
// number with an exact half going to the even neighbour (60 -> 2, 100 -> 2,
// 140 -> 4, 10000 -> 250).
inline int CategoryDivisions(int n) {
  if (n <= 40) return 0;
  const int whole = n / 40;
  const int rest = n % 40;
  if (rest > 20) return whole + 1;
  if (rest < 20) return whole;
  return (whole % 2 == 0) ? whole : whole + 1;
}

struct ValueScale {
  double low = 0;   // value at the bottom of the plot
  double high = 1;  // value at the top
  double step = 1;  // distance between ticks
  int decimals = 0; // digits after the decimal mark in tick labels
};

// A step of 1, 2 or 5 times a power of ten, at least `rough`.
inline double NiceStep(double rough) {
  if (!(rough > 0) || !std::isfinite(rough)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= rough * (1 - 1e-9)) return factor * power;
  }
  return 10 * power;
}

// Scale for values from `minimum` to `maximum` with at most about `maxTicks`
// intervals. The ends are whole multiples of the step around the data; with
// `includeZero` the zero line always lies inside (bars grow from it). Equal
// ends get a range of one step around the value.
inline ValueScale ScaleFor(double minimum, double maximum, int maxTicks, bool includeZero) {
  if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum > maximum) {
    minimum = 0;
    maximum = 0;
  }
  if (includeZero) {
    minimum = std::min(minimum, 0.0);
    maximum = std::max(maximum, 0.0);
  }
  double span = maximum - minimum;
  if (span <= 0) span = std::max(std::abs(maximum), 1.0);
  ValueScale scale;
  scale.step = NiceStep(span / std::max(maxTicks, 1));
  scale.low = std::floor(minimum / scale.step) * scale.step;
  scale.high = std::ceil(maximum / scale.step) * scale.step;
  if (scale.high - scale.low < scale.step / 2) {
    scale.low -= scale.step;
    scale.high += scale.step;
  }
  scale.decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(scale.step) - 1e-9)));
  return scale;
}

// Rows 1..rows spread over `width` pixels from `left`: the centre of row r.
inline double RowCentre(int row, int rows, double left, double width) {
  return left + (row - 0.5) * width / std::max(rows, 1);
}

// The row under pixel x, or 0 when x lies outside the plot or there are none.
inline int RowAt(double x, int rows, double left, double width) {
  if (rows <= 0 || width <= 0 || x < left || x >= left + width) return 0;
  return std::clamp(static_cast<int>((x - left) * rows / width) + 1, 1, rows);
}

// Rows that get a label (or tick): 1, 1 + every, 1 + 2 * every, ...
inline std::vector<int> MarkedRows(int rows, int every) {
  std::vector<int> marked;
  if (every < 1) every = 1;
  for (int r = 1; r <= rows; r += every) marked.push_back(r);
  return marked;
}

// With automatic spacing: the fewest rows between labels that keeps labels
// of `labelWidth` pixels apart on a plot of `width` pixels.
inline int AutomaticDivisions(int rows, double labelWidth, double width) {
  if (rows <= 0 || width <= 0) return 1;
  const double perRow = width / rows;
  return std::max(1, static_cast<int>(std::ceil(labelWidth / perRow)));
}

struct ColumnSpan {
  double low = 0;
  double high = 0;
  bool used = false;
};

// Each of `columns` pixel columns gets the smallest and largest value of the
// rows that fall into it, so a single spike among thousands stays visible.
inline std::vector<ColumnSpan> ColumnEnvelope(std::span<const double> values, int columns) {
  std::vector<ColumnSpan> spans(static_cast<size_t>(std::max(columns, 0)));
  if (columns <= 0) return spans;
  const size_t n = values.size();
  for (size_t i = 0; i < n; ++i) {
    const auto column = static_cast<size_t>((i * static_cast<size_t>(columns)) / n);
    ColumnSpan& span = spans[column];
    const double v = values[i];
    if (!span.used) {
      span = {v, v, true};
    } else {
      span.low = std::min(span.low, v);
      span.high = std::max(span.high, v);
    }
  }
  return spans;
}

}  // namespace kestavon::chart
