// The chart's arithmetic, free of any widget so it can be tested headless:
// category spacing for many rows, value-axis scaling with readable ticks,
// where a row lands on the plot, the per-column envelope used when there are
// more rows than pixel columns, and the plot layout that painting and the
// hover readout share.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

namespace kestavon::axis {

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

  void Take(double v) {
    if (!used) {
      *this = {v, v, true};
    } else {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
};

// Each of `columns` pixel columns gets the smallest and largest value of the
// rows that fall into it, so a single spike among thousands stays visible.
inline std::vector<ColumnSpan> ColumnEnvelope(std::span<const double> values, int columns) {
  std::vector<ColumnSpan> spans(static_cast<size_t>(std::max(columns, 0)));
  if (columns <= 0) return spans;
  const size_t n = values.size();
  for (size_t i = 0; i < n; ++i) {
    spans[(i * static_cast<size_t>(columns)) / n].Take(values[i]);
  }
  return spans;
}

// Margins around the plot, in pixels.
inline constexpr int kMargin = 6;
inline constexpr int kTickLength = 4;
// The window lays the chart-style check box over the chart's lower right
// corner; the plot stops short of it so no label hides under the box.
inline constexpr int kRightMargin = 32;

// Tick values of a scale from its low end to its high end, one step apart.
inline std::vector<double> TickValues(const ValueScale& scale) {
  std::vector<double> ticks;
  if (!(scale.step > 0)) return ticks;
  for (double v = scale.low; v <= scale.high + scale.step / 2; v += scale.step) ticks.push_back(v);
  return ticks;
}

// The plot area inside the chart, in pixels from the chart's top left corner.
// right() and bottom() are its last pixel column and row.
struct PlotRect {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  int right() const { return left + width - 1; }
  int bottom() const { return top + height - 1; }
};

// Where value v lies on the plot: the bottom row for scale.low, the top row
// for scale.high.
inline double ValueY(double v, const ValueScale& scale, const PlotRect& plot) {
  return plot.bottom() - (v - scale.low) * (plot.height - 1) / (scale.high - scale.low);
}

// Everything the chart's layout depends on. Font measurements come as pixel
// numbers, so the layout is computed without a font or a widget.
struct PlotInput {
  int width = 0;   // of the chart
  int height = 0;
  int rows = 0;
  double low = 0;  // the smallest and the largest value of the rows
  double high = 0;
  bool bars = true;  // bars grow from zero, so the scale takes zero in
  bool autoSpacing = true;
  int divisionsPerLabel = 1;
  int divisionsPerTick = 1;
  int lineHeight = 0;            // of the chart's font
  int widestCategoryLabel = 0;   // over the rows of LabelSampleEvery
  // Any view but the full record axis (zoomed, or over receive time): a line
  // above the plot names the range in view, and the category labels stand
  // upright one line high; their spacing is then chosen for the view by the
  // caller, so labelEvery and tickEvery are left at 1.
  bool rangeLine = false;
};

// Rows whose labels are measured for widestCategoryLabel: every
// LabelSampleEvery-th row from the first (MarkedRows). Measuring them all
// would cost more than the layout is worth with 10000 rows.
inline int LabelSampleEvery(int rows, bool autoSpacing, int divisionsPerLabel) {
  return autoSpacing ? std::max(1, rows / 64) : divisionsPerLabel;
}

struct PlotLayout {
  ValueScale scale;
  int labelEvery = 1;      // rows from one category label to the next
  int tickEvery = 1;       // rows from one category tick to the next
  bool rotated = false;    // category labels turned a quarter, reading downwards
  int categoryHeight = 0;  // room below the ticks for the category labels
  int valueLabelWidth = 0; // room left of the ticks for the value labels
  PlotRect plot;
};

// The pixel width of the value axis' label for a tick value, written with
// `decimals` digits after the decimal mark.
using TickLabelWidth = std::function<int(double value, int decimals)>;

// Lays out the chart: category labels are rotated when they do not fit side
// by side at the chosen spacing, which sets the room below the plot; the
// value scale gets about one tick per two lines of text on the height left;
// the widest tick label sets the room on the left. The plot is never smaller
// than one pixel either way.
inline PlotLayout LayOutPlot(const PlotInput& in, const TickLabelWidth& tickLabelWidth) {
  PlotLayout layout;
  const int rows = std::max(in.rows, 0);
  const int lineHeight = std::max(in.lineHeight, 1);
  const int labelWidth = in.widestCategoryLabel;
  const int roughWidth = in.width - kMargin - kRightMargin - 40;
  if (!in.rangeLine) {
    layout.labelEvery = in.autoSpacing ? AutomaticDivisions(rows, labelWidth + 8, roughWidth)
                                       : std::max(1, in.divisionsPerLabel);
    layout.tickEvery = in.autoSpacing ? layout.labelEvery : std::max(1, in.divisionsPerTick);
    layout.rotated =
        rows > 0 && layout.labelEvery * (roughWidth / double(std::max(rows, 1))) < labelWidth + 4;
  }
  layout.categoryHeight = rows == 0 ? 0 : (layout.rotated ? labelWidth : lineHeight);
  const int rangeHeight = in.rangeLine ? lineHeight : 0;

  const int roughHeight = in.height - 2 * kMargin - layout.categoryHeight - lineHeight - rangeHeight;
  layout.scale = ScaleFor(rows > 0 ? in.low : 0, rows > 0 ? in.high : 0,
                          std::max(2, roughHeight / (2 * lineHeight)), in.bars);
  for (const double v : TickValues(layout.scale)) {
    layout.valueLabelWidth = std::max(layout.valueLabelWidth, tickLabelWidth(v, layout.scale.decimals));
  }

  PlotRect& plot = layout.plot;
  plot.left = kMargin + layout.valueLabelWidth + kTickLength;
  plot.top = kMargin + lineHeight / 2 + rangeHeight;
  const int bottom = in.height - kMargin - layout.categoryHeight - kTickLength;
  plot.width = std::max(1, in.width - kRightMargin - plot.left);
  plot.height = std::max(1, bottom - plot.top);
  return layout;
}

}  // namespace kestavon::axis
