// The channel chart: a table of rows with one data column, drawn as bars from
// the zero line or as a line through the points, with a value axis scaled to
// the data and the row labels on the category axis.
//
// The operations mirror what the chart is asked to do row by row: set the
// type, the series pen width, the row count, select a cell, set its value and
// its row's label, and choose the category spacing. Every setter only stores;
// the widget repaints once when control returns to the event loop, so writing
// 10000 rows costs no drawing. The plot layout (chart::LayOutPlot) is worked
// out again on first use after the data, the size or the font changed, and
// painting and the hover readout both use it.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/chart/chart_axis.h"

class QPainter;

namespace kestavon {

enum class ChartType { Bar2d, Line2d };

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

  // Shown after the value when the mouse rests over a row.
  void SetValueUnit(const QString& unit) { unit_ = unit; }
  // The decimal mark of the value axis and the hover text.
  void SetDecimalMark(QChar mark) { decimalMark_ = mark; }
  // The text shown for the row under pixel x, or empty away from the data.
  QString HoverText(int x) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Changed();
  const chart::PlotLayout& Layout() const;
  QString TickText(double value, int decimals) const;
  void DrawValueAxis(QPainter& painter, const chart::PlotLayout& layout) const;
  void DrawSeries(QPainter& painter, const chart::PlotLayout& layout) const;
  void DrawCategoryAxis(QPainter& painter, const chart::PlotLayout& layout) const;

  ChartType type_ = ChartType::Bar2d;
  float penWidth_ = 1;
  std::vector<double> values_;
  std::vector<QString> labels_;
  int row_ = 0;
  bool autoSpacing_ = true;
  int divisionsPerLabel_ = 1;
  int divisionsPerTick_ = 1;
  QString unit_;
  QChar decimalMark_ = QLatin1Char('.');
  bool updatePending_ = false;
  // Empty after a change of the data or the font; made for layoutSize_.
  mutable std::optional<chart::PlotLayout> layout_;
  mutable QSize layoutSize_;
};

}  // namespace kestavon
