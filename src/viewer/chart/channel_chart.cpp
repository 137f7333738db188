#include "viewer/chart/channel_chart.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace kestavon {
namespace {

using chart::kMargin;
using chart::kTickLength;

const QColor kSeriesColour(0, 64, 160);
const QColor kGridColour(224, 224, 224);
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
  layout_.reset();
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
  if (row_ > static_cast<int>(count)) row_ = 0;
  Changed();
}

bool ChannelChart::SelectCell(int row, int column) {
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

QString ChannelChart::TickText(double value, int decimals) const {
  return NumberText(value, decimals, decimalMark_);
}

const chart::PlotLayout& ChannelChart::Layout() const {
  // A hidden widget gets its resize event only when shown, so the size the
  // layout was made for is compared instead.
  if (layout_ && layoutSize_ == size()) return *layout_;
  layoutSize_ = size();
  const QFontMetrics metrics = fontMetrics();
  const int rows = RowCount();
  chart::PlotInput in;
  in.width = width();
  in.height = height();
  in.rows = rows;
  if (rows > 0) {
    const auto [minIt, maxIt] = std::minmax_element(values_.begin(), values_.end());
    in.low = *minIt;
    in.high = *maxIt;
  }
  in.bars = type_ == ChartType::Bar2d;
  in.autoSpacing = autoSpacing_;
  in.divisionsPerLabel = divisionsPerLabel_;
  in.divisionsPerTick = divisionsPerTick_;
  in.lineHeight = metrics.height();
  for (const int r : chart::MarkedRows(rows, chart::LabelSampleEvery(rows, autoSpacing_, divisionsPerLabel_))) {
    in.widestCategoryLabel =
        std::max(in.widestCategoryLabel, metrics.horizontalAdvance(labels_[static_cast<size_t>(r - 1)]));
  }
  layout_ = chart::LayOutPlot(in, [&](double value, int decimals) {
    return metrics.horizontalAdvance(TickText(value, decimals));
  });
  return *layout_;
}

QString ChannelChart::HoverText(int x) const {
  const chart::PlotRect& plot = Layout().plot;
  const int row = chart::RowAt(x, RowCount(), plot.left, plot.width);
  if (row == 0) return {};
  QString text = QStringLiteral("%1  #%2  %3").arg(RowLabel(row)).arg(row).arg(NumberText(Value(row), 2, decimalMark_));
  if (!unit_.isEmpty()) text += QLatin1Char(' ') + unit_;
  return text;
}

bool ChannelChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QPoint at = help->pos();
    const chart::PlotRect& plot = Layout().plot;
    const bool overPlot = at.y() >= plot.top && at.y() <= plot.bottom();
    const QString detail = overPlot ? HoverText(at.x()) : QString();
    QToolTip::showText(help->globalPos(), detail.isEmpty() ? toolTip() : detail, this);
    return true;
  }
  return QWidget::event(event);
}

void ChannelChart::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) layout_.reset();
  QWidget::changeEvent(event);
}

void ChannelChart::paintEvent(QPaintEvent*) {
  updatePending_ = false;
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setFont(font());
  const chart::PlotLayout& layout = Layout();
  DrawValueAxis(painter, layout);
  DrawSeries(painter, layout);
  DrawCategoryAxis(painter, layout);
}

void ChannelChart::DrawValueAxis(QPainter& painter, const chart::PlotLayout& layout) const {
  const chart::PlotRect& plot = layout.plot;
  const int lineHeight = fontMetrics().height();
  for (const double v : chart::TickValues(layout.scale)) {
    const int y = static_cast<int>(std::lround(chart::ValueY(v, layout.scale, plot)));
    painter.setPen(kGridColour);
    painter.drawLine(plot.left, y, plot.right(), y);
    painter.setPen(Qt::black);
    painter.drawLine(plot.left - kTickLength, y, plot.left, y);
    painter.drawText(QRect(kMargin, y - lineHeight / 2, layout.valueLabelWidth, lineHeight),
                     Qt::AlignRight | Qt::AlignVCenter, TickText(v, layout.scale.decimals));
  }
}

void ChannelChart::DrawSeries(QPainter& painter, const chart::PlotLayout& layout) const {
  const int rows = RowCount();
  if (rows == 0) return;
  const chart::PlotRect& plot = layout.plot;
  const chart::ValueScale& scale = layout.scale;
  const bool bars = type_ == ChartType::Bar2d;
  auto yOf = [&](double v) { return chart::ValueY(v, scale, plot); };
  const int penPixels = std::max(1, static_cast<int>(std::lround(penWidth_ / kTwipsPerPixel)));
  const double zeroY = yOf(std::clamp(0.0, scale.low, scale.high));
  if (rows > plot.width) {
    // More rows than pixel columns: each column shows the range of its rows.
    const std::vector<chart::ColumnSpan> spans = chart::ColumnEnvelope(values_, plot.width);
    painter.setPen(QPen(kSeriesColour, 1));
    QPointF previous;
    bool havePrevious = false;
    for (int c = 0; c < plot.width; ++c) {
      const chart::ColumnSpan& span = spans[static_cast<size_t>(c)];
      if (!span.used) continue;
      const double x = plot.left + c + 0.5;
      double top = yOf(span.high);
      double bottom = yOf(span.low);
      if (bars) {
        top = std::min(top, zeroY);
        bottom = std::max(bottom, zeroY);
      } else if (havePrevious) {
        painter.setPen(QPen(kSeriesColour, penPixels));
        painter.drawLine(previous, QPointF(x, (top + bottom) / 2));
      }
      painter.setPen(QPen(kSeriesColour, 1));
      painter.drawLine(QPointF(x, top), QPointF(x, bottom));
      previous = QPointF(x, (top + bottom) / 2);
      havePrevious = true;
    }
  } else if (bars) {
    const double slot = plot.width / double(rows);
    const double barWidth = std::max(1.0, slot * 0.7);
    painter.setPen(QPen(kSeriesColour.darker(130), penPixels));
    painter.setBrush(kSeriesColour);
    for (int r = 1; r <= rows; ++r) {
      const double x = chart::RowCentre(r, rows, plot.left, plot.width);
      const double y = yOf(values_[static_cast<size_t>(r - 1)]);
      painter.drawRect(QRectF(x - barWidth / 2, std::min(y, zeroY), barWidth, std::abs(zeroY - y)));
    }
  } else {
    QPainterPath path;
    for (int r = 1; r <= rows; ++r) {
      const QPointF point(chart::RowCentre(r, rows, plot.left, plot.width),
                          yOf(values_[static_cast<size_t>(r - 1)]));
      if (r == 1) path.moveTo(point); else path.lineTo(point);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kSeriesColour, penPixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setRenderHint(QPainter::Antialiasing, false);
  }
}

void ChannelChart::DrawCategoryAxis(QPainter& painter, const chart::PlotLayout& layout) const {
  const chart::PlotRect& plot = layout.plot;
  const chart::ValueScale& scale = layout.scale;
  const QFontMetrics metrics = fontMetrics();
  const int rows = RowCount();
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(plot.left, plot.bottom(), plot.right(), plot.bottom());
  painter.drawLine(plot.left, plot.top, plot.left, plot.bottom());
  if (type_ == ChartType::Bar2d && scale.low < 0 && scale.high > 0) {
    const double zeroY = chart::ValueY(0, scale, plot);
    painter.drawLine(QPointF(plot.left, zeroY), QPointF(plot.right(), zeroY));
  }
  for (const int r : chart::MarkedRows(rows, layout.tickEvery)) {
    const int x = static_cast<int>(chart::RowCentre(r, rows, plot.left, plot.width));
    painter.drawLine(x, plot.bottom(), x, plot.bottom() + kTickLength);
  }
  int lastEnd = -1000;  // pixel where the previous label ended
  for (const int r : chart::MarkedRows(rows, layout.labelEvery)) {
    const QString& label = labels_[static_cast<size_t>(r - 1)];
    const int x = static_cast<int>(chart::RowCentre(r, rows, plot.left, plot.width));
    const int labelTop = plot.bottom() + kTickLength + 1;
    if (layout.rotated) {
      // Keep labels readable: none on top of another or cut by the edge.
      if (x - metrics.height() / 2 < lastEnd || x + metrics.height() / 2 > width()) continue;
      painter.save();
      painter.translate(x - metrics.ascent() / 2, labelTop);
      painter.rotate(90);
      painter.drawText(0, 0, label);
      painter.restore();
      lastEnd = x + metrics.height() / 2 + 1;
    } else {
      const int w = metrics.horizontalAdvance(label);
      if (x - w / 2 < lastEnd || x + w / 2 > width()) continue;
      painter.drawText(x - w / 2, labelTop + metrics.ascent(), label);
      lastEnd = x + w / 2 + 4;
    }
  }
}

}  // namespace kestavon
