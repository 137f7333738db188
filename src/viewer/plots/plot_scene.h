// What one picture of stacked charts shows: the series of each chart with
// colour, caption and unit, the shared time range, and what the window adds
// (hover cursor, statistics strips). The painter draws exactly this and
// decides nothing about the data.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "plot/envelope.h"
#include "plot/plot_series.h"

namespace kestavon::plots_window {

// A channel's limits as the plot marks them: a bound not given is
// -infinity (low) or +infinity (high), which no value reaches.
struct SceneBounds {
  double redLow;
  double yellowLow;
  double yellowHigh;
  double redHigh;
};

struct SceneSeries {
  const plot::PlotSeries* series = nullptr;  // not owned; outlives the drawing
  QColor colour;
  QString caption;  // the channel's caption
  QString unit;
  // With limits, what lies beyond a bound is drawn in its state's colour.
  std::optional<SceneBounds> bounds = std::nullopt;
};

// A horizontal line at a value of one of the chart's units (a limit).
struct SceneLine {
  double value = 0;
  QString unit;
  QColor colour;
};

struct SceneChart {
  std::vector<SceneSeries> series;
  std::vector<SceneLine> lines;
};

struct PlotScene {
  QString title;
  plot::TimeRange view;
  std::vector<SceneChart> charts;
  long long withoutTime = 0;       // records left out: no receive time
  std::optional<double> cursor;    // hover time: a vertical line with values
  bool statistics = false;         // a strip under each chart
};

// Where things landed, for the window's mouse: each chart's plot area, in
// the same order as the scene's charts.
struct PlotGeometry {
  std::vector<QRectF> plots;
  double left = 0;   // the time axis: x of view.begin
  double width = 0;  // and its width in pixels
};

}  // namespace kestavon::plots_window
