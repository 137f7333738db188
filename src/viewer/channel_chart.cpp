/*
 * Draws one channel's rows as a line or bar chart in a Qt widget, with value ticks at the left and
 * row labels below. Callers size it with SetRowCount, pick a row with SelectCell, and then write
 * that row's value or label. Every setter goes through Changed, which merges changes into one
 * repaint. paintEvent works out the whole layout again on each paint from the values, labels, font
 * and spacing settings. It keeps the plot rectangle so the tool tip can map the pointer back to a
 * row.
 */
#include "viewer/channel_chart.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "viewer/chart_axis.h"

namespace kestavon {
namespace {

const QColor kSeriesColour(0, 64, 160);
const QColor kGridColour(224, 224, 224);
constexpr int kMargin = 6;
constexpr int kTickLength = 4;
// The window lays the chart-style check box over the chart's lower right
// corner; the plot stops short of it so no label hides under the box.
constexpr int kRightMargin = 32;
// Pen widths come in twips: a width of 30 draws 2 pixels wide, and anything under 22.5 rounds to
// the 1-pixel floor.
constexpr double kTwipsPerPixel = 15;

QString NumberText(double value, int decimals, QChar decimalMark) {
  if (std::abs(value) < 1e-12) value = 0;  // no "-0"
  QString text = QString::number(value, 'f', decimals);
  text.replace(QLatin1Char('.'), decimalMark);
  return text;
}

}  // namespace

ChannelChart::ChannelChart(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChannelChart::Changed() {
  // One repaint for any number of changes made before the event loop runs.
  if (updatePending_) return;
  updatePending_ = true;
  update();
}

void ChannelChart::SetChartType(ChartType type) {
  type_ = type;
  Changed();
}

void ChannelChart::SetPenWidth(float width) {
  penWidth_ = width;
  Changed();
}

void ChannelChart::SetRowCount(int16_t rows) {
  const size_t count = rows > 0 ? static_cast<size_t>(rows) : 0;
  values_.resize(count, 0.0);
  labels_.resize(count);
  // A selected row past the new count is dropped, so SetValue and SetRowLabel return false until
  // SelectCell runs again; added rows start at 0 with an empty label.
  if (row_ > static_cast<int>(count)) row_ = 0;
  Changed();
}

bool ChannelChart::SelectCell(int row, int column) {
  // Rows are 1-based and only column 1 exists; any other cell leaves the selection as it was.
  if (row < 1 || row > RowCount() || column != 1) return false;
  row_ = row;
  return true;
}

bool ChannelChart::SetValue(double value) {
  if (row_ < 1) return false;
  values_[static_cast<size_t>(row_ - 1)] = value;
  Changed();
  return true;
}

bool ChannelChart::SetRowLabel(const QString& label) {
  if (row_ < 1) return false;
  labels_[static_cast<size_t>(row_ - 1)] = label;
  Changed();
  return true;
}

double ChannelChart::Value(int row) const {
  return (row >= 1 && row <= RowCount()) ? values_[static_cast<size_t>(row - 1)] : 0.0;
}

QString ChannelChart::RowLabel(int row) const {
  return (row >= 1 && row <= RowCount()) ? labels_[static_cast<size_t>(row - 1)] : QString();
}

void ChannelChart::SetAutoCategorySpacing(bool automatic) {
  autoSpacing_ = automatic;
  Changed();
}

void ChannelChart::SetDivisionsPerLabel(int16_t rows) {
  divisionsPerLabel_ = rows;
  Changed();
}

void ChannelChart::SetDivisionsPerTick(int16_t rows) {
  divisionsPerTick_ = rows;
  Changed();
}

QString ChannelChart::HoverText(int x) const {
  // This uses the plot edges saved by the last paint; RowAt gives 0 when no row lies under x.
  const int row = chart::RowAt(x, RowCount(), plotLeft_, plotWidth_);
  if (row == 0) return {};
  QString text = QStringLiteral("%1  #%2  %3").arg(RowLabel(row)).arg(row).arg(NumberText(Value(row), 2, decimalMark_));
  if (!unit_.isEmpty()) text += QLatin1Char(' ') + unit_;
  return text;
}

bool ChannelChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QPoint at = help->pos();
    // Only points within the plot's height get the row detail; elsewhere, or with no row found,
    // the widget's own tool tip shows.
    const bool overPlot = at.y() >= plotTop_ && at.y() < plotTop_ + plotHeight_;
    const QString detail = overPlot ? HoverText(at.x()) : QString();
    QToolTip::showText(help->globalPos(), detail.isEmpty() ? toolTip() : detail, this);
    return true;
  }
  return QWidget::event(event);
}

QRect ChannelChart::PlotRect(int valueLabelWidth, int categoryHeight) const {
  const int left = kMargin + valueLabelWidth + kTickLength;
  const int top = kMargin + fontMetrics().height() / 2;
  const int bottom = height() - kMargin - categoryHeight - kTickLength;
  return QRect(left, top, std::max(1, width() - kRightMargin - left), std::max(1, bottom - top));
}

void ChannelChart::paintEvent(QPaintEvent*) {
  // This is cleared first, so a change made after this paint starts schedules another one.
  updatePending_ = false;
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QFontMetrics metrics = fontMetrics();
  const int rows = RowCount();

  double low = 0;
  double high = 0;
  if (rows > 0) {
    // For an empty chart, low and high stay 0.
    const auto [minIt, maxIt] = std::minmax_element(values_.begin(), values_.end());
    low = *minIt;
    high = *maxIt;
  }
  const bool bars = type_ == ChartType::Bar2d;

  // Category labels are rotated when they do not fit side by side at the
  // chosen spacing; the bottom margin follows from that.
  int labelWidth = 0;
  // With automatic spacing, labels are sampled every rows / 64 rows (at least every row), so 640
  // rows measure every tenth label.
  for (int r : chart::MarkedRows(rows, autoSpacing_ ? std::max(1, rows / 64) : divisionsPerLabel_)) {
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(labels_[static_cast<size_t>(r - 1)]));
  }
  // This width guess stands in 40 pixels for the value labels, whose width needs the scale, which
  // in turn needs the category height worked out here.
  const int roughWidth = width() - kMargin - kRightMargin - 40;
  int labelEvery = autoSpacing_ ? chart::AutomaticDivisions(rows, labelWidth + 8, roughWidth)
                                : std::max(1, divisionsPerLabel_);
  const int tickEvery = autoSpacing_ ? labelEvery : std::max(1, divisionsPerTick_);
  // For example, 100 rows over 500 pixels give 5 pixels a row, so with labelEvery 10 a 60-pixel
  // label needs 64 > 50 and is rotated.
  const bool rotated = rows > 0 && labelEvery * (roughWidth / double(std::max(rows, 1))) < labelWidth + 4;
  // A rotated label takes as much height as its text is wide.
  const int categoryHeight = rows == 0 ? 0 : (rotated ? labelWidth : metrics.height());

  const int roughHeight = height() - 2 * kMargin - categoryHeight - metrics.height();
  const chart::ValueScale scale =
      chart::ScaleFor(low, high, std::max(2, roughHeight / (2 * metrics.height())), bars);
  int valueLabelWidth = 0;
  // The half step of slack keeps the last tick at scale.high when summed steps land just above it.
  for (double v = scale.low; v <= scale.high + scale.step / 2; v += scale.step) {
    valueLabelWidth = std::max(valueLabelWidth, metrics.horizontalAdvance(NumberText(v, scale.decimals, decimalMark_)));
  }
  const QRect plot = PlotRect(valueLabelWidth, categoryHeight);
  // These are saved for HoverText and the tool-tip check, which run between paints.
  plotLeft_ = plot.left();
  plotWidth_ = plot.width();
  plotTop_ = plot.top();
  plotHeight_ = plot.height();
  auto yOf = [&](double v) {
    // scale.low maps to plot.bottom() and scale.high to plot.top(), since a QRect's bottom is top
    // + height - 1.
    return plot.bottom() - (v - scale.low) * (plot.height() - 1) / (scale.high - scale.low);
  };

  // Value axis: grid lines and tick labels.
  painter.setFont(font());
  for (double v = scale.low; v <= scale.high + scale.step / 2; v += scale.step) {
    const int y = static_cast<int>(std::lround(yOf(v)));
    painter.setPen(kGridColour);
    painter.drawLine(plot.left(), y, plot.right(), y);
    painter.setPen(Qt::black);
    painter.drawLine(plot.left() - kTickLength, y, plot.left(), y);
    const QString text = NumberText(v, scale.decimals, decimalMark_);
    painter.drawText(QRect(kMargin, y - metrics.height() / 2, valueLabelWidth, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, text);
  }

  // The series.
  const int penPixels = std::max(1, static_cast<int>(std::lround(penWidth_ / kTwipsPerPixel)));
  // Bars grow from zero, or from the nearer end of the scale when zero lies outside it.
  const double zeroY = yOf(std::clamp(0.0, scale.low, scale.high));
  if (rows > 0 && rows > plot.width()) {
    // More rows than pixel columns: each column shows the range of its rows.
    const std::vector<chart::ColumnSpan> spans = chart::ColumnEnvelope(values_, plot.width());
    painter.setPen(QPen(kSeriesColour, 1));
    QPointF previous;
    bool havePrevious = false;
    for (int c = 0; c < plot.width(); ++c) {
      const chart::ColumnSpan& span = spans[static_cast<size_t>(c)];
      // Empty columns are skipped; the next join spans across them.
      if (!span.used) continue;
      const double x = plot.left() + c + 0.5;
      double top = yOf(span.high);
      double bottom = yOf(span.low);
      if (bars) {
        top = std::min(top, zeroY);
        bottom = std::max(bottom, zeroY);
      } else if (havePrevious) {
        // Joins use the chosen pen width, while each column's own stroke stays 1 pixel wide.
        painter.setPen(QPen(kSeriesColour, penPixels));
        painter.drawLine(previous, QPointF(x, (top + bottom) / 2));
      }
      painter.setPen(QPen(kSeriesColour, 1));
      painter.drawLine(QPointF(x, top), QPointF(x, bottom));
      previous = QPointF(x, (top + bottom) / 2);
      havePrevious = true;
    }
  } else if (rows > 0) {
    const double slot = plot.width() / double(rows);
    if (bars) {
      // Bars fill 70% of a row's slot, at least 1 pixel; 10 rows over 400 pixels give 28-pixel
      // bars.
      const double barWidth = std::max(1.0, slot * 0.7);
      painter.setPen(QPen(kSeriesColour.darker(130), penPixels));
      painter.setBrush(kSeriesColour);
      for (int r = 1; r <= rows; ++r) {
        const double x = chart::RowCentre(r, rows, plot.left(), plot.width());
        const double y = yOf(values_[static_cast<size_t>(r - 1)]);
        // The rectangle starts at the higher of the value and zero and spans their distance, so
        // negative values hang below the zero line.
        painter.drawRect(QRectF(x - barWidth / 2, std::min(y, zeroY), barWidth, std::abs(zeroY - y)));
      }
    } else {
      QPainterPath path;
      for (int r = 1; r <= rows; ++r) {
        const QPointF point(chart::RowCentre(r, rows, plot.left(), plot.width()),
                            yOf(values_[static_cast<size_t>(r - 1)]));
        if (r == 1) path.moveTo(point); else path.lineTo(point);
      }
      // Antialiasing is on only for the path and is turned off again so the axes and ticks stay
      // sharp.
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(kSeriesColour, penPixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(path);
      painter.setRenderHint(QPainter::Antialiasing, false);
    }
  }

  // Axes, ticks and labels of the category axis.
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawLine(plot.topLeft(), plot.bottomLeft());
  // A zero line is drawn only when bars run both above and below zero.
  if (bars && scale.low < 0 && scale.high > 0) {
    painter.drawLine(QPointF(plot.left(), zeroY), QPointF(plot.right(), zeroY));
  }
  for (int r : chart::MarkedRows(rows, tickEvery)) {
    const int x = static_cast<int>(chart::RowCentre(r, rows, plot.left(), plot.width()));
    painter.drawLine(x, plot.bottom(), x, plot.bottom() + kTickLength);
  }
  int lastEnd = -1000;  // pixel where the previous label ended
  for (int r : chart::MarkedRows(rows, labelEvery)) {
    const QString& label = labels_[static_cast<size_t>(r - 1)];
    const int x = static_cast<int>(chart::RowCentre(r, rows, plot.left(), plot.width()));
    const int labelTop = plot.bottom() + kTickLength + 1;
    if (rotated) {
      // Keep labels readable: none on top of another or cut by the edge.
      if (x - metrics.height() / 2 < lastEnd || x + metrics.height() / 2 > width()) continue;
      painter.save();
      // Rotating by 90 makes the text run downwards, and shifting left by half the ascent centres
      // the glyphs on the tick.
      painter.translate(x - metrics.ascent() / 2, labelTop);
      painter.rotate(90);
      painter.drawText(0, 0, label);
      painter.restore();
      lastEnd = x + metrics.height() / 2 + 1;
    } else {
      const int w = metrics.horizontalAdvance(label);
      // A label is skipped if it would overlap the previous one or pass the widget's right edge; 4
      // pixels are kept between labels.
      if (x - w / 2 < lastEnd || x + w / 2 > width()) continue;
      painter.drawText(x - w / 2, labelTop + metrics.ascent(), label);
      lastEnd = x + w / 2 + 4;
    }
  }
}

}  // namespace kestavon
