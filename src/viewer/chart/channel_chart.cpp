#include "viewer/chart/channel_chart.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "axis/chart_time.h"
#include "viewer/chart/pixel_canvas.h"

namespace kestavon {
namespace {

using axis::kMargin;
using axis::kTickLength;

const QColor kSeriesColour(0, 64, 160);
const QColor kGridColour(224, 224, 224);
constexpr double kTwipsPerPixel = 15;
constexpr int kFocusRingWidth = 2;
// The narrowest views: two rows, or ten seconds of receive time.
constexpr double kMinimumRows = 2;
constexpr double kMinimumSeconds = 10;

QString NumberText(double value, int decimals, QChar decimalMark) {
  if (std::abs(value) < 1e-12) value = 0;  // no "-0"
  QString text = QString::number(value, 'f', decimals);
  text.replace(QLatin1Char('.'), decimalMark);
  return text;
}

// One vertical stroke per pixel column over the range of its records (down
// or up to the zero line for bars); a line also joins the middles of columns
// no more than `bridgeColumns` empty columns apart.
//
// Joins are one-pixel lines (a wider pen sends every line through the path
// stroker), and the pixels are written through a PixelCanvas where it
// applies: together these were the larger part of a channel switch. A join
// `penPixels` wide is that many one-pixel lines side by side, across the
// join's steeper direction, as an aliased wide pen fills it.
void DrawEnvelope(QPainter& painter, const std::vector<axis::ColumnSpan>& spans, const axis::PlotRect& plot,
                  const axis::ValueScale& scale, bool bars, int penPixels, double bridgeColumns) {
  auto yOf = [&](double v) { return axis::ValueY(v, scale, plot); };
  const double zeroY = yOf(std::clamp(0.0, scale.low, scale.high));
  std::vector<QRect> columns;
  std::vector<QLineF> joins;
  columns.reserve(static_cast<size_t>(std::max(plot.width, 0)));
  if (!bars) joins.reserve(static_cast<size_t>(std::max(plot.width, 0)) * static_cast<size_t>(penPixels));
  const int firstOffset = -(penPixels - 1) / 2;
  QPointF previous;
  int previousColumn = -1;
  for (int c = 0; c < plot.width; ++c) {
    const axis::ColumnSpan& span = spans[static_cast<size_t>(c)];
    if (!span.used) continue;
    const double x = plot.left + c + 0.5;
    double top = yOf(span.high);
    double bottom = yOf(span.low);
    const QPointF middle(x, (top + bottom) / 2);
    if (bars) {
      top = std::min(top, zeroY);
      bottom = std::max(bottom, zeroY);
    } else if (previousColumn >= 0 && c - previousColumn - 1 <= bridgeColumns) {
      const bool across = std::abs(middle.x() - previous.x()) >= std::abs(middle.y() - previous.y());
      for (int k = 0; k < penPixels; ++k) {
        const QPointF shift = across ? QPointF(0, firstOffset + k) : QPointF(firstOffset + k, 0);
        joins.emplace_back(previous + shift, middle + shift);
      }
    }
    // The pixels a one-pixel line from top to bottom covers.
    const int from = static_cast<int>(std::floor(top));
    const int to = static_cast<int>(std::floor(bottom));
    columns.emplace_back(plot.left + c, from, 1, to - from + 1);
    previous = middle;
    previousColumn = c;
  }
  if (PixelCanvas::Applies(painter) && plot.width > 0 && plot.height > 0) {
    // On screen and in PNG pictures the pixels are written directly.
    PixelCanvas canvas(QRect(plot.left, plot.top, plot.width, plot.height));
    if (canvas.Ready()) {
      const QRgb colour = kSeriesColour.rgba();
      for (const QLineF& join : joins) canvas.Line(join.p1(), join.p2(), colour);
      for (const QRect& column : columns) canvas.Column(column.left(), column.top(), column.bottom(), colour);
      canvas.DrawOn(painter);
      return;
    }
  }
  // A picture kept as drawing commands (SVG), a scaled one, or one without
  // the memory for a canvas gets lines and rectangles.
  QPen pen(kSeriesColour, 1);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawLines(joins.data(), static_cast<int>(joins.size()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(kSeriesColour);
  painter.drawRects(columns.data(), static_cast<int>(columns.size()));
  painter.setBrush(Qt::NoBrush);
}

}  // namespace

ChannelChart::ChannelChart(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Keys reach the chart once it is clicked or tabbed to.
  setFocusPolicy(Qt::StrongFocus);
  // Right-button drags draw a rubber band, so the menu opens on release.
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void ChannelChart::Changed() {
  // One repaint for any number of changes made before the event loop runs.
  layout_.reset();
  if (updatePending_) return;
  updatePending_ = true;
  update();
}

void ChannelChart::DataChanged() {
  series_.reset();
  Changed();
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
  if (count != values_.size()) {
    // Other records: the view of the earlier ones means nothing for them.
    zoom_.reset();
    pinned_.reset();
  }
  values_.resize(count, 0.0);
  labels_.resize(count);
  rowTimes_.resize(count, NAN);
  if (row_ > static_cast<int>(count)) row_ = 0;
  DataChanged();
}

bool ChannelChart::SelectCell(int row, int column) {
  if (row < 1 || row > RowCount() || column != 1) return false;
  row_ = row;
  return true;
}

bool ChannelChart::SetValue(double value) {
  if (row_ < 1) return false;
  double& cell = values_[static_cast<size_t>(row_ - 1)];
  // Rewriting the same values (another style) keeps a pinned axis; another
  // channel's values release it.
  if (cell != value) pinned_.reset();
  cell = value;
  DataChanged();
  return true;
}

bool ChannelChart::SetRowLabel(const QString& label) {
  if (row_ < 1) return false;
  labels_[static_cast<size_t>(row_ - 1)] = label;
  Changed();
  return true;
}

bool ChannelChart::SetRowReceiveTime(std::optional<int64_t> seconds) {
  if (row_ < 1) return false;
  rowTimes_[static_cast<size_t>(row_ - 1)] = seconds ? static_cast<double>(*seconds) : NAN;
  DataChanged();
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

int ChannelChart::RowsWithoutTime() const {
  return static_cast<int>(std::count_if(rowTimes_.begin(), rowTimes_.end(), [](double t) { return std::isnan(t); }));
}

const ChannelChart::Series& ChannelChart::CurrentSeries() const {
  if (series_) return *series_;
  Series s;
  const int rows = RowCount();
  if (axis_ == ChartAxis::Records) {
    s.positions.resize(static_cast<size_t>(rows));
    s.rows.resize(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      s.positions[static_cast<size_t>(i)] = i + 0.5;
      s.rows[static_cast<size_t>(i)] = i + 1;
    }
    s.values = values_;
    s.extent = axis::RecordExtent(rows);
    s.offset = 0.5;
    s.gap = INFINITY;
  } else {
    for (int i = 0; i < rows; ++i) {
      if (std::isnan(rowTimes_[static_cast<size_t>(i)])) ++s.withoutTime;
      else s.rows.push_back(i + 1);
    }
    // Receive times may run backwards between files: drawn in time order,
    // records of the same second in record order.
    std::stable_sort(s.rows.begin(), s.rows.end(), [this](int a, int b) {
      return rowTimes_[static_cast<size_t>(a - 1)] < rowTimes_[static_cast<size_t>(b - 1)];
    });
    for (const int r : s.rows) {
      s.positions.push_back(rowTimes_[static_cast<size_t>(r - 1)]);
      s.values.push_back(values_[static_cast<size_t>(r - 1)]);
    }
    s.offset = 0;
    // Each record stands for its second.
    s.extent = s.positions.empty() ? axis::Span{0, 1}
                                   : axis::Span{s.positions.front() - 0.5, s.positions.back() + 0.5};
    s.medianStep = axis::MedianStep(s.positions);
    s.gap = axis::GapThreshold(s.medianStep);
  }
  series_ = std::move(s);
  return *series_;
}

axis::Span ChannelChart::Extent() const { return CurrentSeries().extent; }

double ChannelChart::MinimumViewWidth() const {
  return axis_ == ChartAxis::Records ? kMinimumRows : kMinimumSeconds;
}

axis::Span ChannelChart::View() const {
  const axis::Span extent = Extent();
  return zoom_ ? axis::Clamped(*zoom_, extent, MinimumViewWidth()) : extent;
}

void ChannelChart::SetView(axis::Span view) {
  const axis::Span extent = Extent();
  const axis::Span clamped = axis::Clamped(view, extent, MinimumViewWidth());
  if (clamped == extent) zoom_.reset();
  else zoom_ = clamped;
  Changed();
}

void ChannelChart::ShowFullView() {
  zoom_.reset();
  Changed();
}

void ChannelChart::ZoomAt(double x, double factor) {
  // Copies: a new view makes a new layout.
  const axis::PlotRect plot = Layout().plot.plot;
  const axis::Span view = Layout().view;
  x = std::clamp<double>(x, plot.left, plot.left + plot.width);
  const double anchor = axis::FromPixel(x, view, plot.left, plot.width);
  SetView(axis::ZoomAround(view, Extent(), anchor, factor, MinimumViewWidth()));
  // The new view may move the plot's left edge (other value labels): shift
  // once more so the anchor stays under the pointer.
  const axis::PlotRect moved = Layout().plot.plot;
  const axis::Span zoomed = Layout().view;
  if (zoom_ && (moved.left != plot.left || moved.width != plot.width)) {
    const double under = axis::FromPixel(x, zoomed, moved.left, moved.width);
    SetView(axis::PanBy(zoomed, Extent(), anchor - under));
  }
}

void ChannelChart::PanByPixels(double dx) {
  const axis::Span view = Layout().view;
  const double delta = -dx * view.width() / Layout().plot.plot.width;
  SetView(axis::PanBy(view, Extent(), delta));
}

void ChannelChart::SetAxis(ChartAxis axis) {
  if (axis == axis_) return;
  // A zoomed view keeps the same records in view on the other axis.
  std::vector<int> shown;
  if (zoom_) {
    const ViewLayout& layout = Layout();
    const Series& before = CurrentSeries();
    for (size_t i = layout.visible.first; i < layout.visible.last; ++i) shown.push_back(before.rows[i]);
  }
  axis_ = axis;
  zoom_.reset();
  series_.reset();
  if (!shown.empty()) {
    double low = INFINITY, high = -INFINITY;
    for (const int r : shown) {
      const double at = axis_ == ChartAxis::Records ? r - 0.5 : rowTimes_[static_cast<size_t>(r - 1)];
      if (std::isnan(at)) continue;
      low = std::min(low, at);
      high = std::max(high, at);
    }
    // Half a row, or half a second, around the records' own places.
    if (low <= high) SetView({low - 0.5, high + 0.5});
  }
  pinned_.reset();
  DataChanged();
}

void ChannelChart::SetValueAxisPinned(bool pinned) {
  if (!pinned) {
    pinned_.reset();
  } else if (!pinned_) {
    const axis::ValueScale& scale = Layout().plot.scale;
    pinned_ = std::make_pair(scale.low, scale.high);
  }
  Changed();
}

const ChannelChart::ViewLayout& ChannelChart::Layout() const {
  // A hidden widget gets its resize event only when shown, so the size the
  // layout was made for is compared instead.
  if (layout_ && layoutSize_ == size()) return *layout_;
  layoutSize_ = size();
  const QFontMetrics metrics = fontMetrics();
  const Series& series = CurrentSeries();
  ViewLayout out;
  out.view = View();
  out.designed = axis_ == ChartAxis::Records && !zoom_;
  out.visible = axis::VisibleIndices(series.positions, out.view);
  const int rows = RowCount();
  axis::PlotInput in;
  in.width = width();
  in.height = height();
  in.bars = type_ == ChartType::Bar2d;
  in.autoSpacing = autoSpacing_;
  in.divisionsPerLabel = divisionsPerLabel_;
  in.divisionsPerTick = divisionsPerTick_;
  in.lineHeight = metrics.height();
  in.rangeLine = !out.designed;
  if (out.designed) {
    in.rows = rows;
    if (rows > 0) {
      const auto [minIt, maxIt] = std::minmax_element(values_.begin(), values_.end());
      in.low = *minIt;
      in.high = *maxIt;
    }
    for (const int r : axis::MarkedRows(rows, axis::LabelSampleEvery(rows, autoSpacing_, divisionsPerLabel_))) {
      in.widestCategoryLabel =
          std::max(in.widestCategoryLabel, metrics.horizontalAdvance(labels_[static_cast<size_t>(r - 1)]));
    }
  } else {
    in.rows = static_cast<int>(series.positions.size());
    // The value axis follows the records in view; with none in view (a gap
    // between passes) it keeps to all of them.
    axis::IndexRange range = out.visible.count() > 0 ? out.visible : axis::IndexRange{0, series.values.size()};
    if (range.count() > 0) {
      const auto first = series.values.begin() + static_cast<std::ptrdiff_t>(range.first);
      const auto [minIt, maxIt] = std::minmax_element(first, first + static_cast<std::ptrdiff_t>(range.count()));
      in.low = *minIt;
      in.high = *maxIt;
    }
  }
  if (pinned_) {
    in.rows = std::max(in.rows, 1);
    in.low = pinned_->first;
    in.high = pinned_->second;
  }
  out.plot = axis::LayOutPlot(in, [&](double value, int decimals) {
    return metrics.horizontalAdvance(TickText(value, decimals));
  });
  if (pinned_) {
    // The pinned ends themselves, not the nice steps around them again.
    out.plot.scale.low = pinned_->first;
    out.plot.scale.high = pinned_->second;
  }

  const axis::PlotRect& plot = out.plot.plot;
  auto xOf = [&](double position) { return axis::ToPixel(position, out.view, plot.left, plot.width); };
  if (!out.designed && axis_ == ChartAxis::Records) {
    const axis::RowRange shown = axis::VisibleRows(out.view, rows);
    int widest = 0;
    const int sampleEvery = std::max(1, shown.count() / 64);
    for (int r = shown.first; r >= 1 && r <= shown.last; r += sampleEvery) {
      widest = std::max(widest, metrics.horizontalAdvance(labels_[static_cast<size_t>(r - 1)]));
    }
    const int step = axis::NiceRowStep((widest + 8) * out.view.width() / plot.width);
    for (const int r : axis::RowMarks(shown, step)) out.marks.push_back({xOf(r - 0.5), RowLabel(r)});
  } else if (!out.designed) {
    const axis::TimeLabelWidths widths = {metrics.horizontalAdvance(QStringLiteral("00:00:00")),
                                           metrics.horizontalAdvance(QStringLiteral("00:00")),
                                           metrics.horizontalAdvance(QStringLiteral("0000-00-00"))};
    const axis::ChartTimeTicks ticks = axis::ChartTimeTicksFor(out.view, plot.width, widths);
    for (const double t : ticks.ticks.at) {
      out.marks.push_back({xOf(t), QString::fromStdString(axis::TimeLabelText(static_cast<int64_t>(t), ticks.form))});
    }
  }
  layout_ = std::move(out);
  return *layout_;
}

std::optional<size_t> ChannelChart::NearestVisible(int x) const {
  const ViewLayout& layout = Layout();
  const axis::PlotRect& plot = layout.plot.plot;
  if (x < plot.left || x >= plot.left + plot.width) return std::nullopt;
  const Series& series = CurrentSeries();
  if (layout.designed) {
    const int row = axis::RowAt(x, RowCount(), plot.left, plot.width);
    if (row == 0) return std::nullopt;
    return static_cast<size_t>(row - 1);
  }
  return axis::NearestIndex(series.positions, layout.visible,
                             axis::FromPixel(x, layout.view, plot.left, plot.width));
}

QString ChannelChart::HoverText(int x) const {
  const std::optional<size_t> index = NearestVisible(x);
  if (!index) return {};
  const int row = CurrentSeries().rows[*index];
  QString text = QStringLiteral("%1  #%2  %3").arg(RowLabel(row)).arg(row).arg(NumberText(Value(row), 2, decimalMark_));
  if (!unit_.isEmpty()) text += QLatin1Char(' ') + unit_;
  return text;
}

QString ChannelChart::RowTimeText(int row) const {
  const double t = (row >= 1 && row <= RowCount()) ? rowTimes_[static_cast<size_t>(row - 1)] : NAN;
  return std::isnan(t) ? QString() : QString::fromStdString(axis::TimeText(static_cast<int64_t>(t)));
}

QString ChannelChart::RangeText() const {
  const ViewLayout& layout = Layout();
  if (layout.designed) return {};
  const Series& series = CurrentSeries();
  if (layout.visible.count() == 0) return QStringLiteral("no record in view");
  auto end = [&](size_t index) {
    const int row = series.rows[index];
    const QString time = RowTimeText(row);
    return time.isEmpty() ? QStringLiteral("#%1").arg(row) : QStringLiteral("#%1 %2").arg(row).arg(time);
  };
  return end(layout.visible.first) + QStringLiteral("  \u2013  ") + end(layout.visible.last - 1);
}

QString ChannelChart::MissingTimeNote() const {
  if (axis_ != ChartAxis::ReceiveTime) return {};
  const int missing = CurrentSeries().withoutTime;
  if (missing == 0) return {};
  return missing == 1 ? QStringLiteral("1 record without receive time left out")
                      : QStringLiteral("%1 records without receive time left out").arg(missing);
}

bool ChannelChart::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // While the chart has the focus, the arrows pan it and Home and End go
    // to the ends of the data, as a text field keeps its caret keys: the
    // window's record keys do not take them.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Home ||
                  key->key() == Qt::Key_End)) {
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QPoint at = help->pos();
    const axis::PlotRect& plot = Layout().plot.plot;
    const bool overPlot = at.y() >= plot.top && at.y() <= plot.bottom();
    const QString detail = overPlot ? HoverText(at.x()) : QString();
    // Away from the data: the chart's own tip, then what the mouse and keys do.
    const QString usage = QStringLiteral(
        "Wheel or +/−: zoom · drag or ←/→: pan · Home/End: ends of the data\n"
        "Shift+drag or right drag: zoom to a range · double-click or Esc: full view · right click: menu");
    QToolTip::showText(help->globalPos(), detail.isEmpty() ? toolTip() + QLatin1Char('\n') + usage : detail, this);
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
  Render(painter);
  if (drag_ == Drag::Band) {
    const axis::PlotRect& plot = Layout().plot.plot;
    const int from = std::clamp(std::min(bandFrom_, bandTo_), plot.left, plot.right());
    const int to = std::clamp(std::max(bandFrom_, bandTo_), plot.left, plot.right());
    painter.setPen(QPen(kSeriesColour, 1, Qt::DashLine));
    painter.setBrush(QColor(0, 64, 160, 40));
    painter.drawRect(QRect(from, plot.top, to - from, plot.height - 1));
  }
  if (hasFocus()) {
    // The focus ring: the keys pan and zoom the chart now. It is drawn on
    // the screen only, never into a saved picture of the chart.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), kFocusRingWidth));
    painter.drawRect(QRectF(rect()).adjusted(kFocusRingWidth / 2.0, kFocusRingWidth / 2.0, -kFocusRingWidth / 2.0,
                                             -kFocusRingWidth / 2.0));
  }
}

void ChannelChart::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void ChannelChart::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void ChannelChart::Render(QPainter& painter) const {
  painter.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
  painter.setFont(font());
  const ViewLayout& layout = Layout();
  DrawValueAxis(painter, layout);
  DrawSeries(painter, layout);
  DrawLimits(painter, layout);
  DrawCategoryAxis(painter, layout);
  DrawRangeLine(painter, layout);
}

void ChannelChart::DrawValueAxis(QPainter& painter, const ViewLayout& viewLayout) const {
  const axis::PlotLayout& layout = viewLayout.plot;
  const axis::PlotRect& plot = layout.plot;
  const int lineHeight = fontMetrics().height();
  for (const double v : axis::TickValues(layout.scale)) {
    const int y = static_cast<int>(std::lround(axis::ValueY(v, layout.scale, plot)));
    painter.setPen(kGridColour);
    painter.drawLine(plot.left, y, plot.right(), y);
    painter.setPen(Qt::black);
    painter.drawLine(plot.left - kTickLength, y, plot.left, y);
    painter.drawText(QRect(kMargin, y - lineHeight / 2, layout.valueLabelWidth, lineHeight),
                     Qt::AlignRight | Qt::AlignVCenter, TickText(v, layout.scale.decimals));
  }
}

void ChannelChart::DrawDesignedSeries(QPainter& painter, const axis::PlotLayout& layout) const {
  const int rows = RowCount();
  if (rows == 0) return;
  const axis::PlotRect& plot = layout.plot;
  const axis::ValueScale& scale = layout.scale;
  const bool bars = type_ == ChartType::Bar2d;
  auto yOf = [&](double v) { return axis::ValueY(v, scale, plot); };
  const int penPixels = std::max(1, static_cast<int>(std::lround(penWidth_ / kTwipsPerPixel)));
  const double zeroY = yOf(std::clamp(0.0, scale.low, scale.high));
  if (rows > plot.width) {
    // More rows than pixel columns: each column shows the range of its rows.
    DrawEnvelope(painter, axis::ColumnEnvelope(values_, plot.width), plot, scale, bars, penPixels, INFINITY);
  } else if (bars) {
    const double slot = plot.width / double(rows);
    const double barWidth = std::max(1.0, slot * 0.7);
    painter.setPen(QPen(kSeriesColour.darker(130), penPixels));
    painter.setBrush(kSeriesColour);
    for (int r = 1; r <= rows; ++r) {
      const double x = axis::RowCentre(r, rows, plot.left, plot.width);
      const double y = yOf(values_[static_cast<size_t>(r - 1)]);
      painter.drawRect(QRectF(x - barWidth / 2, std::min(y, zeroY), barWidth, std::abs(zeroY - y)));
    }
  } else {
    QPainterPath path;
    for (int r = 1; r <= rows; ++r) {
      const QPointF point(axis::RowCentre(r, rows, plot.left, plot.width),
                          yOf(values_[static_cast<size_t>(r - 1)]));
      if (r == 1) path.moveTo(point); else path.lineTo(point);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kSeriesColour, penPixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    if (rows == 1) {
      // A path of one point draws nothing; the one record is a dot.
      painter.setPen(QPen(kSeriesColour, std::max(penPixels, 3), Qt::SolidLine, Qt::RoundCap));
      painter.drawPoint(path.currentPosition());
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
  }
}

void ChannelChart::DrawSeries(QPainter& painter, const ViewLayout& layout) const {
  if (layout.designed) {
    DrawDesignedSeries(painter, layout.plot);
    return;
  }
  const Series& series = CurrentSeries();
  const axis::PlotRect& plot = layout.plot.plot;
  const axis::ValueScale& scale = layout.plot.scale;
  const axis::Span view = layout.view;
  const axis::IndexRange shown = layout.visible;
  const bool bars = type_ == ChartType::Bar2d;
  const int penPixels = std::max(1, static_cast<int>(std::lround(penWidth_ / kTwipsPerPixel)));
  auto xOf = [&](double position) { return axis::ToPixel(position, view, plot.left, plot.width); };
  auto yOf = [&](double v) { return axis::ValueY(v, scale, plot); };
  const double zeroY = yOf(std::clamp(0.0, scale.low, scale.high));
  painter.save();
  painter.setClipRect(QRect(plot.left, plot.top, plot.width, plot.height));
  if (shown.count() > static_cast<size_t>(plot.width)) {
    // More records in view than pixel columns: each column shows the range
    // of its records; a line does not bridge a gap between passes.
    const std::vector<axis::ColumnSpan> spans =
        axis::ColumnEnvelopeIn(series.positions, series.offset, series.values, shown, view, plot.width);
    DrawEnvelope(painter, spans, plot, scale, bars, penPixels, series.gap * plot.width / view.width());
  } else if (bars) {
    // A bar is 0.7 of a row, or of the usual time between records.
    const double step = axis_ == ChartAxis::Records ? 1.0 : series.medianStep.value_or(view.width());
    const double slot = std::min(step * plot.width / view.width(), plot.width / double(std::max<size_t>(shown.count(), 1)));
    const double barWidth = std::max(1.0, slot * 0.7);
    painter.setPen(QPen(kSeriesColour.darker(130), penPixels));
    painter.setBrush(kSeriesColour);
    for (size_t i = shown.first; i < shown.last; ++i) {
      const double x = xOf(series.positions[i]);
      const double y = yOf(series.values[i]);
      painter.drawRect(QRectF(x - barWidth / 2, std::min(y, zeroY), barWidth, std::abs(zeroY - y)));
    }
  } else {
    // The line runs on to the records just outside the view, so it leaves
    // the plot at its edges instead of stopping short of them.
    const size_t from = shown.first > 0 ? shown.first - 1 : 0;
    const size_t to = std::min(series.positions.size(), shown.last + 1);
    QPainterPath path;
    std::vector<QPointF> lone;  // a record between two gaps: a dot
    size_t runStart = from;
    for (size_t i = from; i < to; ++i) {
      const QPointF point(xOf(series.positions[i]), yOf(series.values[i]));
      const bool breaks = i == from || series.positions[i] - series.positions[i - 1] > series.gap;
      if (breaks) {
        if (i > from && i - runStart == 1) lone.push_back(path.currentPosition());
        path.moveTo(point);
        runStart = i;
      } else {
        path.lineTo(point);
      }
    }
    if (to > from && to - runStart == 1) lone.push_back(path.currentPosition());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kSeriesColour, penPixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(QPen(kSeriesColour, std::max(penPixels, 3), Qt::SolidLine, Qt::RoundCap));
    for (const QPointF& point : lone) painter.drawPoint(point);
  }
  painter.restore();
}

void ChannelChart::DrawCategoryAxis(QPainter& painter, const ViewLayout& viewLayout) const {
  const axis::PlotLayout& layout = viewLayout.plot;
  const axis::PlotRect& plot = layout.plot;
  const axis::ValueScale& scale = layout.scale;
  const QFontMetrics metrics = fontMetrics();
  const int rows = RowCount();
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(plot.left, plot.bottom(), plot.right(), plot.bottom());
  painter.drawLine(plot.left, plot.top, plot.left, plot.bottom());
  if (type_ == ChartType::Bar2d && scale.low < 0 && scale.high > 0) {
    const double zeroY = axis::ValueY(0, scale, plot);
    painter.drawLine(QPointF(plot.left, zeroY), QPointF(plot.right(), zeroY));
  }
  const int labelTop = plot.bottom() + kTickLength + 1;
  if (!viewLayout.designed) {
    int lastEnd = -1000;
    for (const Mark& mark : viewLayout.marks) {
      const int x = static_cast<int>(mark.x);
      painter.drawLine(x, plot.bottom(), x, plot.bottom() + kTickLength);
      // Labels end at the plot's right edge: the window's check box "B"
      // covers the corner beyond it.
      const int w = metrics.horizontalAdvance(mark.text);
      if (x - w / 2 < lastEnd || x + w / 2 > plot.right()) continue;
      painter.drawText(x - w / 2, labelTop + metrics.ascent(), mark.text);
      lastEnd = x + w / 2 + 4;
    }
    return;
  }
  for (const int r : axis::MarkedRows(rows, layout.tickEvery)) {
    const int x = static_cast<int>(axis::RowCentre(r, rows, plot.left, plot.width));
    painter.drawLine(x, plot.bottom(), x, plot.bottom() + kTickLength);
  }
  int lastEnd = -1000;  // pixel where the previous label ended
  for (const int r : axis::MarkedRows(rows, layout.labelEvery)) {
    const QString& label = labels_[static_cast<size_t>(r - 1)];
    const int x = static_cast<int>(axis::RowCentre(r, rows, plot.left, plot.width));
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

void ChannelChart::DrawRangeLine(QPainter& painter, const ViewLayout& layout) const {
  if (layout.designed) return;
  const axis::PlotRect& plot = layout.plot.plot;
  const QFontMetrics metrics = fontMetrics();
  const QRect line(plot.left, kMargin, plot.width, metrics.height());
  painter.setPen(Qt::black);
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, RangeText());
  const QString note = MissingTimeNote();
  if (!note.isEmpty()) {
    painter.setPen(QColor(160, 0, 0));
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, note);
  }
}

}  // namespace kestavon
