// The channel's limits on the chart: its yellow and red bounds as dashed
// lines, and what lies beyond them in the state's colour, drawn over the
// series. Bars and points are coloured whole by their value's state; where a
// pixel column stands for many records, the part of the column beyond a
// bound is.
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "viewer/chart/channel_chart.h"
#include "viewer/shared/limit_colours.h"

namespace kestavon {
namespace {

// Pen widths are stored in twips: 30 twips draw 2 pixels, and anything below 1 pixel is drawn at
// 1.
constexpr double kTwipsPerPixel = 15;

// For each pixel column's low..high span, the part above a high bound and the part below a low
// bound get a 1-pixel line in the band's colour. Red is drawn after yellow, so it covers the
// yellow where both apply: with yellowHigh 80, redHigh 90 and a column of 70..95, yellow fills
// 80..95, then red 90..95.
void ColourColumns(QPainter& painter, const std::vector<axis::ColumnSpan>& spans, const axis::PlotRect& plot,
                   const axis::ValueScale& scale, const ChannelLimits& limits) {
  auto yOf = [&](double v) { return axis::ValueY(v, scale, plot); };
  const struct {
    LimitLevel level;
    std::optional<double> low;
    std::optional<double> high;
  } bands[] = {{LimitLevel::Yellow, limits.yellowLow, limits.yellowHigh},
               {LimitLevel::Red, limits.redLow, limits.redHigh}};
  for (const auto& band : bands) {
    painter.setPen(QPen(look::StateMark(band.level), 1));
    for (int c = 0; c < plot.width && c < static_cast<int>(spans.size()); ++c) {
      const axis::ColumnSpan& span = spans[static_cast<size_t>(c)];
      if (!span.used) continue;
      // Adding 0.5 puts the 1-pixel line in the middle of its column.
      const double x = plot.left + c + 0.5;
      if (band.high && span.high >= *band.high) {
        painter.drawLine(QPointF(x, yOf(std::max(span.low, *band.high))), QPointF(x, yOf(span.high)));
      }
      if (band.low && span.low <= *band.low) {
        painter.drawLine(QPointF(x, yOf(span.low)), QPointF(x, yOf(std::min(span.high, *band.low))));
      }
    }
  }
}

}  // namespace

void ChannelChart::SetLimits(std::optional<ChannelLimits> limits) {
  // Setting equal limits again neither marks the chart changed nor repaints.
  if (limits_ == limits) return;
  limits_ = std::move(limits);
  Changed();
}

void ChannelChart::DrawLimits(QPainter& painter, const ViewLayout& layout) const {
  if (!limits_) return;
  const axis::PlotRect& plot = layout.plot.plot;
  const axis::ValueScale& scale = layout.plot.scale;
  auto yOf = [&](double v) { return axis::ValueY(v, scale, plot); };
  const LevelTest test(*limits_);
  const bool bars = type_ == ChartType::Bar2d;
  const int penPixels = std::max(1, static_cast<int>(std::lround(penWidth_ / kTwipsPerPixel)));
  // Zero is clamped into the scale, so with a value axis of 100..200 the bars start at 100.
  const double zeroY = yOf(std::clamp(0.0, scale.low, scale.high));
  painter.save();
  painter.setClipRect(QRect(plot.left, plot.top, plot.width, plot.height));
  // Green values are left as the series drew them. A bar is redrawn whole in its state's colour
  // with a darker outline; a line point gets a round dot 2 pixels wider than the pen, at least 4.
  const auto mark = [&](double x, double value, double barWidth) {
    const LimitLevel level = test(value);
    if (level == LimitLevel::Green) return;
    const QColor colour = look::StateMark(level);
    const double y = yOf(value);
    if (bars) {
      painter.setPen(QPen(colour.darker(130), penPixels));
      painter.setBrush(colour);
      painter.drawRect(QRectF(x - barWidth / 2, std::min(y, zeroY), barWidth, std::abs(zeroY - y)));
    } else {
      painter.setPen(QPen(colour, std::max(penPixels + 2, 4), Qt::SolidLine, Qt::RoundCap));
      painter.drawPoint(QPointF(x, y));
    }
  };
  if (layout.designed) {
    const int rows = RowCount();
    if (rows > plot.width) {
      ColourColumns(painter, axis::ColumnEnvelope(values_, plot.width), plot, scale, *limits_);
    } else if (rows > 0) {
      // Each bar takes 70 % of its row's slot and at least 1 pixel: 100 rows on 400 pixels give
      // bars 2.8 pixels wide.
      const double barWidth = std::max(1.0, plot.width / double(rows) * 0.7);
      for (int r = 1; r <= rows; ++r) {
        mark(axis::RowCentre(r, rows, plot.left, plot.width), values_[static_cast<size_t>(r - 1)], barWidth);
      }
    }
  } else {
    const Series& series = CurrentSeries();
    const axis::Span view = layout.view;
    const axis::IndexRange shown = layout.visible;
    if (shown.count() > static_cast<size_t>(plot.width)) {
      ColourColumns(painter,
                    axis::ColumnEnvelopeIn(series.positions, series.offset, series.values, shown, view, plot.width),
                    plot, scale, *limits_);
    } else {
      // Records are one position apart; on the time axis the median step is used, or the whole
      // view width without one. With a 600-second view on 600 pixels, a 10-second step and 30 rows
      // shown, the slot is min(10, 20) = 10 and the bar is 7 pixels wide.
      const double step = axis_ == ChartAxis::Records ? 1.0 : series.medianStep.value_or(view.width());
      const double slot =
          std::min(step * plot.width / view.width(), plot.width / double(std::max<size_t>(shown.count(), 1)));
      const double barWidth = std::max(1.0, slot * 0.7);
      for (size_t i = shown.first; i < shown.last; ++i) {
        mark(axis::ToPixel(series.positions[i], view, plot.left, plot.width), series.values[i], barWidth);
      }
    }
  }
  // The bounds over everything, dashed, where the value axis reaches them.
  const struct {
    std::optional<double> bound;
    LimitLevel level;
  } lines[] = {{limits_->yellowLow, LimitLevel::Yellow},
               {limits_->yellowHigh, LimitLevel::Yellow},
               {limits_->redLow, LimitLevel::Red},
               {limits_->redHigh, LimitLevel::Red}};
  painter.setBrush(Qt::NoBrush);
  for (const auto& line : lines) {
    // Bounds outside the value axis are skipped. Rounding and adding 0.5 places each dashed line
    // on one whole pixel row.
    if (!line.bound || *line.bound < scale.low || *line.bound > scale.high) continue;
    painter.setPen(QPen(look::StateMark(line.level), 1, Qt::DashLine));
    const double y = std::round(yOf(*line.bound)) + 0.5;
    painter.drawLine(QPointF(plot.left, y), QPointF(plot.right(), y));
  }
  // Restores the clip, pen and brush that the drawing above changed.
  painter.restore();
}

}  // namespace kestavon
