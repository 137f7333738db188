// The one renderer of the plots, for the window and for `kestavon plot`:
// stacked charts on a shared UTC time axis, each with a legend (caption and
// unit per series), a value axis for its first unit and a second one on the
// right for its second unit, min/max envelopes per pixel column and no line
// across a pass break.
#pragma once

#include <QPainter>
#include <QSize>

#include "viewer/plots/plot_scene.h"

namespace kestavon::plots_window {

// Draws `scene` over a `size` picture with `painter` (white background) and
// returns where the plot areas are. Series beyond a chart's second unit are
// scaled on the right axis too.
PlotGeometry PaintPlots(QPainter& painter, QSize size, const PlotScene& scene);

// The scene's time range as text, "YYYY-MM-DD hh:mm:ss – YYYY-MM-DD hh:mm:ss UTC".
QString TimeRangeText(const plot::TimeRange& view);

}  // namespace kestavon::plots_window
