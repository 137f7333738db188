// The chart's mouse, keyboard and context menu: they only change the view,
// the axis and the pin, or start a save; what is drawn follows from those.
#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

#include "viewer/chart/channel_chart.h"

namespace kestavon {
namespace {

// One wheel notch (120 eighths of a degree) or one key press shows 80 % of
// the range; a key pans by a tenth of it.
constexpr double kZoomStep = 0.8;
// Horizontal wheel turns use this share too: a notch of 120 pans by a tenth of the plot's width in
// pixels, so 60 pixels on a 600-pixel plot.
constexpr double kKeyPanShare = 0.1;
// A drag shorter than this is a click.
constexpr int kDragPixels = 3;

}  // namespace

// The right button, or the left with Shift, starts a rubber band; the plain left button starts a
// pan, and any other button goes on to QWidget untouched.
void ChannelChart::mousePressEvent(QMouseEvent* event) {
  const bool band = event->button() == Qt::RightButton ||
                    (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
  if (!band && event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  drag_ = band ? Drag::Band : Drag::Pan;
  dragButton_ = event->button();
  pressAt_ = event->position().toPoint();
  // Each move pans from the view at the press rather than from the last move, so small steps do
  // not add up rounding errors.
  pressView_ = View();
  bandFrom_ = bandTo_ = pressAt_.x();
  if (drag_ == Drag::Pan) setCursor(Qt::ClosedHandCursor);
  event->accept();
}

void ChannelChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (drag_ == Drag::Pan) {
    const axis::PlotRect& plot = Layout().plot.plot;
    // Pixels moved become positions through the view width at the press. The sign is turned so the
    // content follows the mouse: dragging 100 pixels right on a 500-pixel plot showing 50 rows
    // gives -10, so earlier records come into view.
    const double delta = -(at.x() - pressAt_.x()) * pressView_.width() / plot.width;
    SetView(axis::PanBy(pressView_, Extent(), delta));
  } else if (drag_ == Drag::Band) {
    bandTo_ = at.x();
    // The band only repaints while it is dragged; the view changes on release.
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void ChannelChart::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing a button other than the one that started the drag leaves the drag running.
  if (drag_ == Drag::None || event->button() != dragButton_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const Drag ended = drag_;
  drag_ = Drag::None;
  unsetCursor();
  const QPoint at = event->position().toPoint();
  // Only horizontal travel counts, so a release within 3 pixels of the press is a click whatever
  // the vertical movement.
  const bool moved = std::abs(at.x() - pressAt_.x()) >= kDragPixels;
  if (ended == Drag::Band && moved) {
    const ViewLayout& layout = Layout();
    const axis::PlotRect& plot = layout.plot.plot;
    // Band ends outside the plot are clamped to its edges, so dragging past the plot reaches the
    // edge of the current view.
    auto positionAt = [&](int x) {
      return axis::FromPixel(std::clamp(x, plot.left, plot.left + plot.width), layout.view, plot.left, plot.width);
    };
    SetView(axis::Between(positionAt(bandFrom_), positionAt(at.x()), Extent(), MinimumViewWidth()));
  } else if (ended == Drag::Band && dragButton_ == Qt::RightButton) {
    update();  // no band left behind
    ShowContextMenu(at);
  } else {
    // A pan already moved the view while dragging, so here only the cursor and any band need
    // repainting.
    update();
  }
  event->accept();
}

void ChannelChart::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    drag_ = Drag::None;
    unsetCursor();
    ShowFullView();
    event->accept();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void ChannelChart::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  if (delta.y() != 0) {
    // The factor is kZoomStep raised to the notches: 120 gives 0.8 (closer), -120 gives 1.25, and
    // a high-resolution 60 gives about 0.89.
    ZoomAt(event->position().x(), std::pow(kZoomStep, delta.y() / 120.0));
  } else if (delta.x() != 0) {
    PanByPixels(delta.x() / 120.0 * kKeyPanShare * Layout().plot.plot.width);
  }
  // Accepted even when nothing changed, so the wheel never scrolls a parent.
  event->accept();
}

void ChannelChart::keyPressEvent(QKeyEvent* event) {
  const axis::PlotRect plot = Layout().plot.plot;
  const double centre = plot.left + plot.width / 2.0;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:  // + without Shift on many layouts
      ZoomAt(centre, kZoomStep);
      break;
    case Qt::Key_Minus:
      ZoomAt(centre, 1 / kZoomStep);
      break;
    case Qt::Key_Left:
      PanByPixels(kKeyPanShare * plot.width);
      break;
    case Qt::Key_Right:
      PanByPixels(-kKeyPanShare * plot.width);
      break;
    case Qt::Key_Home:
      // Home and End pan by the whole extent's width, the farthest any view inside it is from its
      // first or last position.
      SetView(axis::PanBy(Layout().view, Extent(), -Extent().width()));
      break;
    case Qt::Key_End:
      SetView(axis::PanBy(Layout().view, Extent(), Extent().width()));
      break;
    case Qt::Key_Escape:
      // Escape also ends a drag in progress, as a double-click does.
      drag_ = Drag::None;
      unsetCursor();
      ShowFullView();
      break;
    case Qt::Key_Menu:
      // With no pointer position, the menu key opens the menu at the plot's centre.
      ShowContextMenu(QPoint(static_cast<int>(centre), plot.top + plot.height / 2));
      break;
    default:
      QWidget::keyPressEvent(event);
      // Unhandled keys return before the accept below, so they reach the parent.
      return;
  }
  event->accept();
}

// The menu is built once and owned by the widget. The action group makes Records and Receive time
// exclusive.
QMenu* ChannelChart::ContextMenu() {
  if (menu_) return menu_;
  menu_ = new QMenu(this);
  auto* axes = new QActionGroup(menu_);
  QAction* records = menu_->addAction(QStringLiteral("Records"));
  records->setObjectName(QStringLiteral("chartAxisRecords"));
  QAction* time = menu_->addAction(QStringLiteral("Receive time"));
  time->setObjectName(QStringLiteral("chartAxisTime"));
  for (QAction* action : {records, time}) {
    action->setCheckable(true);
    axes->addAction(action);
  }
  connect(records, &QAction::triggered, this, [this] { SetAxis(ChartAxis::Records); });
  connect(time, &QAction::triggered, this, [this] { SetAxis(ChartAxis::ReceiveTime); });
  menu_->addSeparator();
  QAction* pin = menu_->addAction(QStringLiteral("Pin value axis"));
  pin->setObjectName(QStringLiteral("chartPinValueAxis"));
  pin->setCheckable(true);
  // Toggles the pin as it stands: a change of the values may have released it
  // since the menu was last shown.
  connect(pin, &QAction::triggered, this, [this, pin] {
    SetValueAxisPinned(!ValueAxisPinned());
    // A checkable action has already flipped itself when triggered; this sets it back to the pin
    // as it now stands.
    pin->setChecked(ValueAxisPinned());
  });
  QAction* full = menu_->addAction(QStringLiteral("Full view"));
  full->setObjectName(QStringLiteral("chartFullView"));
  connect(full, &QAction::triggered, this, &ChannelChart::ShowFullView);
  menu_->addSeparator();
  QAction* save = menu_->addAction(QStringLiteral("Save chart as\u2026"));
  save->setObjectName(QStringLiteral("chartSaveAs"));
  connect(save, &QAction::triggered, this, &ChannelChart::SaveChartAs);
  // The ticks follow the chart, which other code changes too.
  connect(menu_, &QMenu::aboutToShow, this, [this, records, time, pin, full] {
    records->setChecked(axis_ == ChartAxis::Records);
    time->setChecked(axis_ == ChartAxis::ReceiveTime);
    pin->setChecked(ValueAxisPinned());
    // Full view is offered only when the chart is zoomed or panned.
    full->setEnabled(!IsFullView());
  });
  return menu_;
}

void ChannelChart::ShowContextMenu(const QPoint& at) {
  ContextMenu()->popup(mapToGlobal(at));
}

}  // namespace kestavon
