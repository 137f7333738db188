#include "viewer/plots/plot_painter.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "plot/time_axis.h"
#include "axis/chart_axis.h"
#include "viewer/chart/pixel_canvas.h"
#include "viewer/shared/limit_colours.h"

namespace kestavon::plots_window {
namespace {

constexpr int kMargin = 8;
constexpr int kAxisWidth = 64;
constexpr int kLineHeight = 16;
constexpr int kChartGap = 10;
const QColor kGrid(225, 225, 225);
const QColor kFrame(120, 120, 120);

QString Number(double value, int decimals) { return QString::number(value, 'f', decimals); }

// The units of a chart in order of first appearance.
std::vector<QString> UnitsOf(const SceneChart& chart) {
  std::vector<QString> units;
  for (const SceneSeries& s : chart.series) {
    if (std::find(units.begin(), units.end(), s.unit) == units.end()) units.push_back(s.unit);
  }
  return units;
}

// 0 for the left axis, 1 for the right.
int AxisOf(const std::vector<QString>& units, const QString& unit) {
  return (!units.empty() && unit == units.front()) ? 0 : 1;
}

struct DrawnSeries {
  const SceneSeries* scene;
  std::vector<plot::EnvelopeRun> runs;
  int axis;
};

struct Axis {
  bool used = false;
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  axis::ValueScale scale;
  QString unit;
};

double YOf(const axis::ValueScale& s, const QRectF& plot, double value) {
  return plot.bottom() - (value - s.low) / (s.high - s.low) * plot.height();
}

// The part of each column beyond a bound, over the series' line: between
// the yellow and the red bound in yellow, beyond the red one in red (bounds
// belong to the state they start).
void DrawBeyondBounds(QPainter& painter, const DrawnSeries& drawn, const axis::ValueScale& scale, const QRectF& plot) {
  const SceneBounds& b = *drawn.scene->bounds;
  const auto segment = [&](double x, double from, double to, const QColor& colour) {
    if (from > to) return;
    painter.setPen(QPen(colour, 2));
    const QPointF a(x, YOf(scale, plot, from));
    const QPointF z(x, YOf(scale, plot, to));
    if (a == z) {
      painter.setBrush(colour);
      painter.drawEllipse(a, 1.5, 1.5);  // a lone point beyond the bound
      painter.setBrush(Qt::NoBrush);
    } else {
      painter.drawLine(a, z);
    }
  };
  for (const plot::EnvelopeRun& run : drawn.runs) {
    for (const plot::EnvelopeColumn& c : run) {
      const double x = plot.left() + c.x + 0.5;
      if (c.max >= b.yellowHigh) segment(x, std::max(c.min, b.yellowHigh), std::min(c.max, b.redHigh), look::StateMark(LimitLevel::Yellow));
      if (c.max >= b.redHigh) segment(x, std::max(c.min, b.redHigh), c.max, look::StateMark(LimitLevel::Red));
      if (c.min <= b.yellowLow) segment(x, std::max(c.min, b.redLow), std::min(c.max, b.yellowLow), look::StateMark(LimitLevel::Yellow));
      if (c.min <= b.redLow) segment(x, c.min, std::min(c.max, b.redLow), look::StateMark(LimitLevel::Red));
    }
  }
}

// Each column's span from its minimum to its maximum, and a line from its
// last value to the next column's first: what a line through first, min, max
// and last of every column covers, with each pixel drawn about once instead
// of twice (a wide view is mostly tall columns, and their pixels are most of
// a step's time). With a canvas the pixels are written into it, and the
// chart's series reach the painter as one picture.
// Returns the lone points of their passes, drawn as dots once every series'
// lines are in.
std::vector<QPointF> DrawSeries(QPainter& painter, const DrawnSeries& drawn, const axis::ValueScale& scale,
                                const QRectF& plot, PixelCanvas* canvas) {
  std::vector<QLineF> lines;
  std::vector<QPointF> lone;
  for (const plot::EnvelopeRun& run : drawn.runs) {
    if (run.size() == 1 && run.front().min == run.front().max) {
      const plot::EnvelopeColumn& c = run.front();
      lone.emplace_back(plot.left() + c.x + 0.5, YOf(scale, plot, c.first));
      continue;
    }
    for (size_t i = 0; i < run.size(); ++i) {
      const plot::EnvelopeColumn& c = run[i];
      const double x = plot.left() + c.x + 0.5;
      if (c.min != c.max) lines.emplace_back(x, YOf(scale, plot, c.min), x, YOf(scale, plot, c.max));
      if (i + 1 < run.size()) {
        const plot::EnvelopeColumn& next = run[i + 1];
        lines.emplace_back(x, YOf(scale, plot, c.last), plot.left() + next.x + 0.5, YOf(scale, plot, next.first));
      }
    }
  }
  if (canvas != nullptr) {
    const QRgb colour = drawn.scene->colour.rgba();
    for (const QLineF& line : lines) {
      if (line.x1() == line.x2()) {
        canvas->Column(static_cast<int>(std::floor(line.x1())), static_cast<int>(std::floor(line.y1())),
                       static_cast<int>(std::floor(line.y2())), colour);
      } else {
        canvas->Line(line.p1(), line.p2(), colour);
      }
    }
  } else {
    painter.setPen(QPen(drawn.scene->colour, 1));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  }
  return lone;
}

QString StatisticsLine(const SceneSeries& s, const plot::TimeRange& view) {
  const plot::SeriesStatistics st = s.series->Statistics(view.begin, view.end);
  if (st.count == 0) return s.caption + ": no values in view";
  return QStringLiteral("%1 [%2]  min %3  max %4  mean %5  count %6  last %7")
      .arg(s.caption, s.unit, Number(st.min, 2), Number(st.max, 2), Number(st.mean, 2))
      .arg(st.count)
      .arg(Number(st.last, 2));
}

// Where the charts of a picture lie: the plots' columns, the stack of chart
// blocks under the title, and the time ticks they share.
struct Layout {
  double left = 0;
  int columns = 1;
  double stackTop = 0;
  double stackHeight = 0;
  double blockHeight = 0;
  plot::TimeTicks ticks;
  plot::TimeRange view;
  double XOf(double time) const { return left + (time - view.begin) / view.width() * columns; }
};

// The scene's title centred at the top, in its own font; the painter is
// left with `font`.
void DrawTitle(QPainter& painter, QSize size, const QFont& font, const QString& title) {
  QFont titleFont = font;
  titleFont.setPixelSize(14);
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.setPen(Qt::black);
  painter.drawText(QRect(kMargin, 4, size.width() - 2 * kMargin, 18), Qt::AlignHCenter | Qt::AlignVCenter, title);
  painter.setFont(font);
}

Layout LayoutFor(QSize size, const PlotScene& scene) {
  Layout layout;
  bool anyRight = false;
  for (const SceneChart& c : scene.charts) anyRight |= UnitsOf(c).size() > 1;
  layout.left = kMargin + kAxisWidth;
  const double right = size.width() - kMargin - (anyRight ? kAxisWidth : 8);
  layout.columns = std::max(1, static_cast<int>(right - layout.left));

  const int titleHeight = scene.title.isEmpty() ? 0 : 22;
  const int bottomHeight = 2 * kLineHeight + 6 + (scene.withoutTime > 0 ? kLineHeight : 0);
  layout.stackTop = kMargin + titleHeight;
  layout.stackHeight = size.height() - layout.stackTop - bottomHeight - kMargin;
  const int chartCount = static_cast<int>(scene.charts.size());
  layout.blockHeight =
      chartCount > 0 ? (layout.stackHeight - kChartGap * (chartCount - 1)) / chartCount : layout.stackHeight;

  layout.ticks = plot::TicksFor(scene.view, layout.columns, 90);
  layout.view = scene.view;
  return layout;
}

// Each series' envelope over the view, on the axis of its unit; the axes
// take their extent in view from the envelopes and the chart's lines, and
// then their scales.
std::vector<DrawnSeries> EnvelopesAndAxes(const SceneChart& chart, const Layout& layout, const QRectF& plot,
                                          const std::vector<QString>& units, std::array<Axis, 2>& axes) {
  std::vector<DrawnSeries> drawn;
  for (const SceneSeries& s : chart.series) {
    DrawnSeries d{&s, plot::Envelope(*s.series, layout.view, layout.columns), AxisOf(units, s.unit)};
    Axis& axis = axes[static_cast<size_t>(d.axis)];
    axis.used = true;
    axis.unit = d.axis == 0 ? s.unit : (axis.unit.isEmpty() ? s.unit : axis.unit);
    for (const auto& run : d.runs) {
      for (const auto& column : run) {
        axis.min = std::min(axis.min, column.min);
        axis.max = std::max(axis.max, column.max);
      }
    }
    drawn.push_back(std::move(d));
  }
  for (const SceneLine& line : chart.lines) {
    Axis& axis = axes[static_cast<size_t>(AxisOf(units, line.unit))];
    axis.min = std::min(axis.min, line.value);
    axis.max = std::max(axis.max, line.value);
  }
  const int maxTicks = std::max(2, static_cast<int>(plot.height() / 30));
  for (Axis& axis : axes) axis.scale = axis::ScaleFor(axis.min, axis.max, maxTicks, false);
  return drawn;
}

// Grid: time ticks and the left axis's value ticks; each used axis's labels
// and, above it, its unit.
void DrawGridAndAxes(QPainter& painter, const Layout& layout, const std::array<Axis, 2>& axes, const QRectF& plot,
                     double top) {
  painter.setPen(kGrid);
  for (const plot::Tick& tick : layout.ticks.ticks) {
    painter.drawLine(QPointF(layout.XOf(tick.time), plot.top()), QPointF(layout.XOf(tick.time), plot.bottom()));
  }
  for (int side = 0; side < 2; ++side) {
    const Axis& axis = axes[static_cast<size_t>(side)];
    if (!axis.used) continue;
    for (double v = axis.scale.low; v <= axis.scale.high + axis.scale.step / 2; v += axis.scale.step) {
      const double y = YOf(axis.scale, plot, v);
      if (side == 0) {
        painter.setPen(kGrid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      }
      painter.setPen(Qt::black);
      const QString label = Number(std::abs(v) < axis.scale.step / 1e6 ? 0.0 : v, axis.scale.decimals);
      if (side == 0) {
        painter.drawText(QRectF(kMargin, y - 8, kAxisWidth - 6, 16), Qt::AlignRight | Qt::AlignVCenter, label);
      } else {
        painter.drawText(QRectF(plot.right() + 6, y - 8, kAxisWidth - 6, 16), Qt::AlignLeft | Qt::AlignVCenter, label);
      }
    }
    // The unit above its axis.
    painter.drawText(side == 0 ? QRectF(kMargin, top, kAxisWidth - 6, kLineHeight)
                               : QRectF(plot.right() + 6, top, kAxisWidth - 6, kLineHeight),
                     (side == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, axis.unit);
  }
}

// Inside the plot's frame: the chart's dashed lines, the series (through a
// pixel canvas where the painter takes one) with their lone points, and the
// parts beyond their bounds.
void DrawPlotArea(QPainter& painter, const SceneChart& chart, const std::vector<QString>& units,
                  const std::array<Axis, 2>& axes, const std::vector<DrawnSeries>& drawn, const QRectF& plot) {
  painter.save();
  painter.setClipRect(plot.adjusted(0, -1, 1, 1));
  for (const SceneLine& line : chart.lines) {
    const Axis& axis = axes[static_cast<size_t>(AxisOf(units, line.unit))];
    painter.setPen(QPen(line.colour, 1, Qt::DashLine));
    const double y = YOf(axis.scale, plot, line.value);
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  {
    std::optional<PixelCanvas> canvas;
    if (PixelCanvas::Applies(painter)) {
      const QPoint from(static_cast<int>(std::floor(plot.left())), static_cast<int>(std::floor(plot.top())));
      const QPoint to(static_cast<int>(std::ceil(plot.right())), static_cast<int>(std::ceil(plot.bottom())));
      canvas.emplace(QRect(from, to));
      if (!canvas->Ready()) canvas.reset();
    }
    PixelCanvas* pixels = canvas ? &*canvas : nullptr;
    std::vector<std::vector<QPointF>> lone;
    for (const DrawnSeries& d : drawn) {
      lone.push_back(DrawSeries(painter, d, axes[static_cast<size_t>(d.axis)].scale, plot, pixels));
    }
    if (canvas) canvas->DrawOn(painter);
    for (size_t i = 0; i < drawn.size(); ++i) {
      painter.setPen(QPen(drawn[i].scene->colour, 1));
      for (const QPointF& point : lone[i]) painter.drawEllipse(point, 1.5, 1.5);
    }
  }
  for (const DrawnSeries& d : drawn) {
    if (d.scene->bounds) DrawBeyondBounds(painter, d, axes[static_cast<size_t>(d.axis)].scale, plot);
  }
  painter.restore();
  painter.setPen(kFrame);
  painter.drawRect(plot);
}

// Legend: a colour mark, the caption and the unit of each series.
void DrawLegend(QPainter& painter, const SceneChart& chart, const QFontMetrics& metrics, const QRectF& plot,
                double top) {
  double x = plot.left();
  for (const SceneSeries& s : chart.series) {
    const QString text = s.caption + " (" + s.unit + ")";
    painter.fillRect(QRectF(x, top + 5, 14, 4), s.colour);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x + 18, top + 12), text);
    x += 18 + metrics.horizontalAdvance(text) + 14;
  }
}

// The cursor's line and, beside it, each series' value nearest to it.
void DrawCursor(QPainter& painter, const PlotScene& scene, const SceneChart& chart, const Layout& layout,
                const QFontMetrics& metrics, const QRectF& plot) {
  if (!scene.cursor || *scene.cursor < scene.view.begin || *scene.cursor > scene.view.end) return;
  const double cx = layout.XOf(*scene.cursor);
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter.drawLine(QPointF(cx, plot.top()), QPointF(cx, plot.bottom()));
  QStringList lines;
  for (const SceneSeries& s : chart.series) {
    const size_t n = s.series->Nearest(*scene.cursor);
    if (n >= s.series->size()) continue;
    lines << QStringLiteral("%1 %2 %3  %4")
                 .arg(s.caption, Number(s.series->values()[n], 2), s.unit,
                      QString::fromStdString(plot::UtcText(s.series->times()[n])));
  }
  if (lines.isEmpty()) return;
  const QString text = lines.join('\n');
  QRectF box = metrics.boundingRect(QRect(0, 0, 600, 400), Qt::AlignLeft, text).toRectF().adjusted(-4, -2, 4, 2);
  box.moveTopLeft(QPointF(cx + 8 + box.width() > plot.right() ? cx - 8 - box.width() : cx + 8, plot.top() + 4));
  painter.fillRect(box, QColor(255, 255, 255, 230));
  painter.setPen(kFrame);
  painter.drawRect(box);
  painter.setPen(Qt::black);
  painter.drawText(box.adjusted(4, 2, -4, -2), Qt::AlignLeft, text);
}

// One chart of the stack, the `index`-th of `count`; its plot's rectangle
// goes into `geometry`.
void PaintChart(QPainter& painter, const PlotScene& scene, int index, const Layout& layout,
                const QFontMetrics& metrics, PlotGeometry& geometry) {
  const int count = static_cast<int>(scene.charts.size());
  const SceneChart& chart = scene.charts[static_cast<size_t>(index)];
  const double top = layout.stackTop + index * (layout.blockHeight + kChartGap);
  const double strip = scene.statistics ? kLineHeight * static_cast<double>(chart.series.size()) : 0;
  const QRectF plot(layout.left, top + kLineHeight + 2, layout.columns,
                    std::max(10.0, layout.blockHeight - kLineHeight - 2 - strip));
  geometry.plots.push_back(plot);

  // Envelopes first: they give each axis its extent in view.
  const std::vector<QString> units = UnitsOf(chart);
  std::array<Axis, 2> axes;
  const std::vector<DrawnSeries> drawn = EnvelopesAndAxes(chart, layout, plot, units, axes);
  DrawGridAndAxes(painter, layout, axes, plot, top);
  DrawPlotArea(painter, chart, units, axes, drawn, plot);
  DrawLegend(painter, chart, metrics, plot, top);
  DrawCursor(painter, scene, chart, layout, metrics, plot);

  // The statistics under the chart; the last chart's strip goes below the
  // time axis.
  if (scene.statistics) {
    painter.setPen(Qt::black);
    double y = plot.bottom() + 2;
    for (const SceneSeries& s : chart.series) {
      if (index == count - 1) break;
      painter.drawText(QRectF(plot.left(), y, plot.width(), kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       StatisticsLine(s, scene.view));
      y += kLineHeight;
    }
  }
}

// The time axis under the last chart, then its range, the last chart's
// statistics and the note of records without a time.
void DrawTimeAxis(QPainter& painter, const PlotScene& scene, const Layout& layout, const PlotGeometry& geometry) {
  const double axisTop =
      geometry.plots.empty() ? layout.stackTop + layout.stackHeight : geometry.plots.back().bottom();
  painter.setPen(Qt::black);
  for (const plot::Tick& tick : layout.ticks.ticks) {
    const double tx = layout.XOf(tick.time);
    painter.drawLine(QPointF(tx, axisTop), QPointF(tx, axisTop + 4));
    painter.drawText(QRectF(tx - 45, axisTop + 4, 90, kLineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(tick.label));
  }
  double y = axisTop + 4 + kLineHeight;
  painter.drawText(QRectF(layout.left, y, layout.columns, kLineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   TimeRangeText(scene.view));
  y += kLineHeight;
  if (scene.statistics && !scene.charts.empty()) {
    for (const SceneSeries& s : scene.charts.back().series) {
      painter.drawText(QRectF(layout.left, y, layout.columns, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       StatisticsLine(s, scene.view));
      y += kLineHeight;
    }
  }
  if (scene.withoutTime > 0) {
    painter.drawText(QRectF(layout.left, y, layout.columns, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1 records without a receive time are not shown").arg(scene.withoutTime));
  }
}

}  // namespace

QString TimeRangeText(const plot::TimeRange& view) {
  return QString::fromStdString(plot::UtcText(view.begin)) + QStringLiteral(" \u2013 ") +
         QString::fromStdString(plot::UtcText(view.end)) + QStringLiteral(" UTC");
}

PlotGeometry PaintPlots(QPainter& painter, QSize size, const PlotScene& scene) {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  DrawTitle(painter, size, font, scene.title);

  const Layout layout = LayoutFor(size, scene);
  PlotGeometry geometry;
  geometry.left = layout.left;
  geometry.width = layout.columns;
  for (int index = 0; index < static_cast<int>(scene.charts.size()); ++index) {
    PaintChart(painter, scene, index, layout, metrics, geometry);
  }
  DrawTimeAxis(painter, scene, layout, geometry);
  return geometry;
}

}  // namespace kestavon::plots_window
