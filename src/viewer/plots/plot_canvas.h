// The Plots window's drawing area: paints the scene it is given with the
// shared renderer and turns the mouse and keyboard into view changes.
//   wheel            zoom in or out around the pointer
//   drag             pan
//   Shift+drag, right drag   rubber band: show the time range swept
//   click            pick that chart; show the nearest record in the main window
//   hover            cursor with every series' value at that instant
//   + / -            zoom in / out around the middle
//   Left / Right     pan by a tenth of the view
//   Home             full view
//   Backspace, Alt+Left / Alt+Right   back / forward through the zoom history
//   drop a channel   (dragged from the channel list) adds it to that chart
#pragma once

#include <QPoint>
#include <QRubberBand>
#include <QWidget>
#include <functional>
#include <optional>

#include "plot/view_history.h"
#include "viewer/plots/plot_scene.h"

namespace kestavon::plots_window {

// What a dragged channel carries: its number as text.
inline constexpr char kChannelMimeType[] = "application/x-kestavon-channel";

class PlotCanvas : public QWidget {
 public:
  struct Links {
    std::function<PlotScene()> scene;      // what to draw, for the view in `history`
    std::function<void()> viewChanged;     // after each change of the view
    std::function<void(int chart, double time)> clicked;
    // A channel dropped on a chart (or below the last one: a new chart).
    std::function<void(int chart, int channel)> dropped;
  };
  PlotCanvas(plot::ViewHistory& history, Links links, QWidget* parent = nullptr);

  void SetCurrentChart(int chart) {
    currentChart_ = chart;
    update();
  }
  // The time under pixel x of the time axis.
  double TimeAt(double x) const;
  const PlotGeometry& Geometry() const { return geometry_; }
  std::optional<double> HoverTime() const { return hover_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int ChartAt(QPointF point) const;
  void Changed();

  plot::ViewHistory& history_;
  Links links_;
  PlotGeometry geometry_;
  int currentChart_ = 0;
  std::optional<double> hover_;
  enum class Drag { None, Pan, Band } drag_ = Drag::None;
  QPoint pressAt_;
  plot::TimeRange pressView_;
  bool moved_ = false;
  QRubberBand* band_;
};

}  // namespace kestavon::plots_window
