// The channel chart: a table of rows with one data column, drawn as bars from
// the zero line or as a line through the points, with a value axis scaled to
// the data and the row labels on the category axis.
//
// The operations mirror what the chart is asked to do row by row: set the
// type, the series pen width, the row count, select a cell, set its value and
// its row's label, and choose the category spacing. Every setter only stores;
// the widget repaints once when control returns to the event loop, so writing
// 10000 rows costs no drawing. The plot layout (axis::LayOutPlot) is worked
// out again on first use after the data, the size, the font or the view
// changed, and painting, saving and the hover readout all use it.
//
// The user can look closer without changing what the chart holds: the wheel
// zooms around the pointer, dragging pans, a rubber band (Shift or the right
// button) zooms to a range, double-click or Escape return to the full view;
// + / - zoom and the arrows pan while the chart has the focus. The context
// menu switches the horizontal axis between records and receive time, pins
// the value axis and saves the chart as PNG or SVG. The chart first shows
// the full record axis, drawn exactly as the rows and settings say; any other
// view names its range on a line above the plot.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "limits/channel_limits.h"
#include "axis/chart_axis.h"
#include "axis/chart_view.h"

class QMenu;
class QPainter;

namespace kestavon {

enum class ChartType { Bar2d, Line2d };

// What the horizontal axis measures: record numbers, or receive time (rows
// without a receive time are then left out and counted in a note).
enum class ChartAxis { Records, ReceiveTime };

// Where "Save chart as..." writes: a path ending in ".png" or ".svg" (any
// other name gets ".png" added) and the size as a multiple of the chart's.
struct ChartSaveRequest {
  QString path;
  double scale = 1;
};
// The choice of size offered for a chart of `window` pixels saved at `times`
// its size: width × height, the factor after it ("1362 × 578 (2×)").
QString SaveSizeText(QSize window, int times);
// Asks the user for a ChartSaveRequest; none when cancelled. `suggested` is
// the path offered first.
using ChartSaveDialog = std::function<std::optional<ChartSaveRequest>(QWidget* parent, const QString& suggested)>;

class ChannelChart : public QWidget {
 public:
  explicit ChannelChart(QWidget* parent = nullptr);

  void SetChartType(ChartType type);
  ChartType Type() const { return type_; }

  // Pen width of the series in the chart's own unit (twips: 15 to a pixel).
  void SetPenWidth(float width);
  float PenWidth() const { return penWidth_; }

  // Rows keep their values and labels when the count grows or shrinks; new
  // rows start at 0 with an empty label.
  void SetRowCount(int16_t rows);
  int RowCount() const { return static_cast<int>(values_.size()); }

  // Selects row (1..RowCount) and column (only 1 exists). Returns false and
  // keeps the selection when the cell does not exist.
  bool SelectCell(int row, int column);
  int SelectedRow() const { return row_; }
  // Value and label of the selected cell's row; false without a selection.
  bool SetValue(double value);
  bool SetRowLabel(const QString& label);

  // The receive time of the selected cell's row in seconds since 1970 (none
  // when the row has none), which places the row on the receive-time axis;
  // false without a selection.
  bool SetRowReceiveTime(std::optional<int64_t> seconds);

  double Value(int row) const;
  QString RowLabel(int row) const;

  // Category axis: automatic spacing, or one label every DivisionsPerLabel
  // rows and one tick every DivisionsPerTick rows.
  void SetAutoCategorySpacing(bool automatic);
  bool AutoCategorySpacing() const { return autoSpacing_; }
  void SetDivisionsPerLabel(int16_t rows);
  void SetDivisionsPerTick(int16_t rows);
  int DivisionsPerLabel() const { return divisionsPerLabel_; }
  int DivisionsPerTick() const { return divisionsPerTick_; }

  // The channel's yellow and red bounds, drawn as dashed lines, with the
  // bars, points and columns beyond them in their state's colour; none
  // draws no bounds.
  void SetLimits(std::optional<ChannelLimits> limits);
  const std::optional<ChannelLimits>& Limits() const { return limits_; }

  // Shown after the value when the mouse rests over a row.
  void SetValueUnit(const QString& unit) { unit_ = unit; }
  // The decimal mark of the value axis and the hover text.
  void SetDecimalMark(QChar mark) { decimalMark_ = mark; }
  // The text shown for the row under pixel x, or empty away from the data.
  // In any view it names the record in view nearest to x.
  QString HoverText(int x) const;

  // The view. Positions are rows (row r from r - 1 to r) on the record axis
  // and seconds on the receive-time axis (SetRowReceiveTime). A new row
  // count returns to the full view; rewriting the same count keeps the view,
  // so another channel can be compared over the same records.
  void SetAxis(ChartAxis axis);
  ChartAxis Axis() const { return axis_; }
  axis::Span Extent() const;
  axis::Span View() const;
  bool IsFullView() const { return !zoom_; }
  void SetView(axis::Span view);
  void ShowFullView();
  // Zooms by `factor` (below 1 closer) around pixel x; pans by pixels (the
  // content follows the mouse, so a positive dx shows earlier records).
  void ZoomAt(double x, double factor);
  void PanByPixels(double dx);
  // The value axis kept as it is while zooming and panning; released when a
  // row's value changes.
  void SetValueAxisPinned(bool pinned);
  bool ValueAxisPinned() const { return pinned_.has_value(); }
  // The value axis' ends as drawn.
  double ValueAxisLow() const { return Layout().plot.scale.low; }
  double ValueAxisHigh() const { return Layout().plot.scale.high; }
  // The line above the plot: first and last record in view with their
  // receive times; empty in the full record view, which has no such line.
  QString RangeText() const;
  // On the receive-time axis, how many rows it leaves out; else empty.
  QString MissingTimeNote() const;
  // Rows that have no receive time (left out of the receive-time axis).
  int RowsWithoutTime() const;

  // The context menu: "Records", "Receive time", "Pin value axis", "Full
  // view", "Save chart as...". Made on first use; its actions have object
  // names (chartAxisRecords, chartAxisTime, chartPinValueAxis,
  // chartFullView, chartSaveAs).
  QMenu* ContextMenu();

  // Saving. The dialog, the input files that are never overwritten and where
  // the outcome is said can be put in by the window or a test. Without them
  // the real file dialog runs, no input is known and a failure goes to a
  // message box.
  void SetSaveDialog(ChartSaveDialog dialog) { saveDialog_ = std::move(dialog); }
  void SetInputFiles(std::function<std::vector<std::string>()> inputs) { inputs_ = std::move(inputs); }
  void SetStatusSink(std::function<void(const QString&)> sink) { statusSink_ = std::move(sink); }
  // Asks where to and saves; false when cancelled, refused or failed.
  bool SaveChartAs();
  // Writes the chart as shown (view, axis, style, scale) to request.path:
  // a temporary file in its folder renamed over it when complete, never over
  // an input file. The outcome is said either way; true when written.
  bool SaveChart(const ChartSaveRequest& request);
  // The chart as shown, at `scale` times its size.
  QImage RenderImage(double scale) const;
  QByteArray RenderSvg(double scale) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The rows in the axis' order with their places on it.
  struct Series {
    std::vector<double> positions;  // ascending
    std::vector<double> values;
    std::vector<int> rows;
    axis::Span extent{0, 1};       // 0 .. 1 while there is nothing to show
    double offset = 0.5;           // from a position to its envelope key
    std::optional<double> medianStep;
    double gap = 0;                // a line breaks between records further apart
    int withoutTime = 0;
  };
  struct Mark {
    double x;
    QString text;
  };
  struct ViewLayout {
    axis::PlotLayout plot;
    axis::Span view;
    axis::IndexRange visible;
    bool designed = true;       // the full record view, drawn as the settings say
    std::vector<Mark> marks;    // category labels and ticks of any other view
  };

  void Changed();
  void DataChanged();
  const Series& CurrentSeries() const;
  const ViewLayout& Layout() const;
  double MinimumViewWidth() const;
  std::optional<size_t> NearestVisible(int x) const;
  QString TickText(double value, int decimals) const;
  QString RowTimeText(int row) const;
  void Render(QPainter& painter) const;
  void DrawValueAxis(QPainter& painter, const ViewLayout& layout) const;
  void DrawSeries(QPainter& painter, const ViewLayout& layout) const;
  void DrawDesignedSeries(QPainter& painter, const axis::PlotLayout& layout) const;
  void DrawCategoryAxis(QPainter& painter, const ViewLayout& layout) const;
  void DrawLimits(QPainter& painter, const ViewLayout& layout) const;
  void DrawRangeLine(QPainter& painter, const ViewLayout& layout) const;
  void ShowContextMenu(const QPoint& at);
  void SayStatus(const QString& text, bool failure);
  std::vector<std::string> InputFiles() const;

  ChartType type_ = ChartType::Bar2d;
  float penWidth_ = 1;
  std::vector<double> values_;
  std::vector<QString> labels_;
  int row_ = 0;
  bool autoSpacing_ = true;
  int divisionsPerLabel_ = 1;
  int divisionsPerTick_ = 1;
  QString unit_;
  std::optional<ChannelLimits> limits_;
  QChar decimalMark_ = QLatin1Char('.');
  // Seconds of each row's receive time; NaN where it has none.
  std::vector<double> rowTimes_;
  bool updatePending_ = false;
  // Empty after a change of the data, the view or the font; made for
  // layoutSize_.
  mutable std::optional<ViewLayout> layout_;
  mutable QSize layoutSize_;
  mutable std::optional<Series> series_;  // empty after a change of the data or the axis

  ChartAxis axis_ = ChartAxis::Records;
  std::optional<axis::Span> zoom_;  // none: the full view
  // The values the pinned value axis was scaled for.
  std::optional<std::pair<double, double>> pinned_;

  // A drag in progress: panning, or a rubber band from bandFrom_ to bandTo_.
  enum class Drag { None, Pan, Band };
  Drag drag_ = Drag::None;
  Qt::MouseButton dragButton_ = Qt::NoButton;
  QPoint pressAt_;
  axis::Span pressView_;
  int bandFrom_ = 0;
  int bandTo_ = 0;

  QMenu* menu_ = nullptr;
  ChartSaveDialog saveDialog_;
  std::function<std::vector<std::string>()> inputs_;
  std::function<void(const QString&)> statusSink_;
};

}  // namespace kestavon
