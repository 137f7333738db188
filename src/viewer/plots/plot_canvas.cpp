/*
 * Paints the scene given by links_.scene and turns wheel, mouse, key and drop input into steps of
 * the shared ViewHistory, whose current range is the time shown. Each view change goes through
 * Changed, which tells links_.viewChanged and repaints. Every paint stores the plots' geometry,
 * and TimeAt and ChartAt map pixels by the last paint's geometry, so before the first paint no
 * chart is found and TimeAt gives the view's start.
 */
#include "viewer/plots/plot_canvas.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "viewer/plots/plot_painter.h"

namespace kestavon::plots_window {
namespace {

// A notch scales the view's width by 0.8, zooming in; a notch the other way scales it by 1.25.
constexpr double kWheelZoom = 0.8;  // per wheel notch
constexpr int kClickSlack = 3;      // pixels a click may move and still be a click

}  // namespace

PlotCanvas::PlotCanvas(plot::ViewHistory& history, Links links, QWidget* parent)
    : QWidget(parent), history_(history), links_(std::move(links)), band_(new QRubberBand(QRubberBand::Rectangle, this)) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(320, 200);
  setAcceptDrops(true);
}

namespace {

// The channel a drag carries, or -1.
int DraggedChannel(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasFormat(kChannelMimeType)) return -1;
  bool ok = false;
  const int channel = QString::fromLatin1(mime->data(kChannelMimeType)).toInt(&ok);
  // The text must parse as a number from 0 to 23.
  return ok && channel >= 0 && channel < 24 ? channel : -1;
}

}  // namespace

void PlotCanvas::dragEnterEvent(QDragEnterEvent* event) {
  if (DraggedChannel(event->mimeData()) >= 0) event->acceptProposedAction();
}

void PlotCanvas::dragMoveEvent(QDragMoveEvent* event) {
  if (DraggedChannel(event->mimeData()) >= 0) event->acceptProposedAction();
}

void PlotCanvas::dropEvent(QDropEvent* event) {
  const int channel = DraggedChannel(event->mimeData());
  // Without a dropped link the drop is not accepted.
  if (channel < 0 || !links_.dropped) return;
  // Below the last chart's plot (on the time axis) is a new chart.
  int chart = ChartAt(event->position());
  // With two charts, a drop below the second plot's bottom gives chart 2, one past the last, which
  // stands for a new chart.
  if (chart < 0 && !geometry_.plots.empty() && event->position().y() > geometry_.plots.back().bottom()) {
    chart = static_cast<int>(geometry_.plots.size());
  }
  // Anywhere else outside a chart, such as between plots, the channel goes to the current chart.
  if (chart < 0) chart = currentChart_;
  event->acceptProposedAction();
  links_.dropped(chart, channel);
}

double PlotCanvas::TimeAt(double x) const {
  const plot::TimeRange view = history_.current();
  if (geometry_.width <= 0) return view.begin;
  // With left 50, width 500 and a view of 0..100 s, x = 300 gives 0 + 250 / 500 × 100 = 50 s.
  return view.begin + (x - geometry_.left) / geometry_.width * view.width();
}

int PlotCanvas::ChartAt(QPointF point) const {
  for (size_t i = 0; i < geometry_.plots.size(); ++i) {
    const QRectF& r = geometry_.plots[i];
    // The 18 pixels above each plot's top also belong to it; the first plot that matches wins.
    if (point.y() >= r.top() - 18 && point.y() <= r.bottom()) return static_cast<int>(i);
  }
  return -1;
}

void PlotCanvas::Changed() {
  if (links_.viewChanged) links_.viewChanged();
  update();
}

void PlotCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PlotScene scene = links_.scene ? links_.scene() : PlotScene{};
  scene.cursor = hover_;
  scene.statistics = true;
  geometry_ = PaintPlots(painter, size(), scene);
  // The frame marks the current chart only when there is more than one chart to tell apart.
  if (currentChart_ >= 0 && currentChart_ < static_cast<int>(geometry_.plots.size()) && geometry_.plots.size() > 1) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(geometry_.plots[static_cast<size_t>(currentChart_)].adjusted(-2, -2, 2, 2));
  }
}

void PlotCanvas::wheelEvent(QWheelEvent* event) {
  // Each notch is 120 units of angle; a fraction of a notch zooms by a fraction through pow.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  history_.ZoomAt(TimeAt(event->position().x()), std::pow(kWheelZoom, notches));
  Changed();
  event->accept();
}

void PlotCanvas::mousePressEvent(QMouseEvent* event) {
  pressAt_ = event->position().toPoint();
  pressView_ = history_.current();
  moved_ = false;
  const bool band = event->button() == Qt::RightButton ||
                    (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
  // Right-drag or Shift+left-drag draws a band; any other button starts no drag.
  drag_ = band ? Drag::Band : (event->button() == Qt::LeftButton ? Drag::Pan : Drag::None);
  if (drag_ == Drag::Band) {
    band_->setGeometry(QRect(pressAt_, QSize()));
    band_->show();
  }
}

void PlotCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (drag_ != Drag::None && (at - pressAt_).manhattanLength() > kClickSlack) moved_ = true;
  if (drag_ == Drag::Pan && moved_) {
    // Measured from the press each time, so moves never add up errors: dragging 100 px right over
    // a 500 px plot of a 60 s view gives −12 s, showing 12 s earlier. Replace keeps the history
    // from growing on each move.
    const double seconds = (pressAt_.x() - at.x()) / std::max(geometry_.width, 1.0) * pressView_.width();
    history_.Replace({pressView_.begin + seconds, pressView_.end + seconds});
    Changed();
  } else if (drag_ == Drag::Band) {
    // The band spans the widget's full height, since only its times matter.
    band_->setGeometry(QRect(QPoint(pressAt_.x(), 0), QPoint(at.x(), height())).normalized());
  }
  // The cursor line shows only while the pointer is over the plots' time span.
  hover_ = (at.x() >= geometry_.left && at.x() <= geometry_.left + geometry_.width)
               ? std::optional<double>(TimeAt(at.x()))
               : std::nullopt;
  update();
}

void PlotCanvas::mouseReleaseEvent(QMouseEvent* event) {
  const Drag drag = drag_;
  drag_ = Drag::None;
  band_->hide();
  const QPoint at = event->position().toPoint();
  if (drag == Drag::Pan && moved_) {
    // The whole drag is one step of the history.
    const plot::TimeRange end = history_.current();
    // Putting the press view back and then showing the end leaves one history step, so Back
    // returns to where the drag began.
    history_.Replace(pressView_);
    history_.Show(end);
    Changed();
  } else if (drag == Drag::Band && moved_) {
    // Ordering the two times lets a band be drawn from right to left.
    const double a = TimeAt(pressAt_.x()), b = TimeAt(at.x());
    history_.Show({std::min(a, b), std::max(a, b)});
    Changed();
  } else if (drag != Drag::None && !moved_) {
    const int chart = ChartAt(at);
    if (chart >= 0 && links_.clicked) links_.clicked(chart, TimeAt(at.x()));
  }
}

void PlotCanvas::leaveEvent(QEvent*) {
  hover_.reset();
  update();
}

void PlotCanvas::keyPressEvent(QKeyEvent* event) {
  const plot::TimeRange view = history_.current();
  const double middle = (view.begin + view.end) / 2;
  const bool alt = event->modifiers() & Qt::AltModifier;
  switch (event->key()) {
    case Qt::Key_Plus:
    // The "=" key is the unshifted "+" key on many keyboards.
    case Qt::Key_Equal: history_.ZoomAt(middle, kWheelZoom); break;
    case Qt::Key_Minus: history_.ZoomAt(middle, 1 / kWheelZoom); break;
    case Qt::Key_Left:
      if (alt) {
        history_.Back();
      } else {
        // Arrows pan a tenth of the view's width; with Alt they step through the history instead.
        history_.Pan(-view.width() / 10);
      }
      break;
    case Qt::Key_Right:
      if (alt) {
        history_.Forward();
      } else {
        history_.Pan(view.width() / 10);
      }
      break;
    case Qt::Key_Home: history_.FullView(); break;
    case Qt::Key_Backspace: history_.Back(); break;
    // Other keys go to QWidget and change nothing, so Changed is not called.
    default: QWidget::keyPressEvent(event); return;
  }
  Changed();
}

}  // namespace kestavon::plots_window
