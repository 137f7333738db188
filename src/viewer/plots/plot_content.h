// The series a layout needs, loaded once from a source, and the scene that
// shows them over a time range: shared by the window and `kestavon plot`.
#pragma once

#include <map>
#include <optional>

#include "plot/plot_layout.h"
#include "plot/plot_source.h"
#include "viewer/plots/plot_scene.h"

namespace kestavon::plots {

class PlotContent {
 public:
  // Loads every channel of the layout's charts from `source`.
  PlotContent(const plot::PlotSource& source, const std::vector<plot::ChartLayout>& charts);

  // The series of a channel (empty when the layout has none for it).
  const plot::PlotSeries& Series(int channel) const;
  // Records without a receive time among the channels shown.
  long long WithoutTime() const;
  // From the earliest to the latest point of all channels; none when no
  // channel has a point.
  std::optional<plot::TimeRange> FullRange() const;
  // True when some channel has a point with begin <= time <= end.
  bool AnyPointIn(plot::TimeRange range) const;

  PlotScene Scene(const std::vector<plot::ChartLayout>& charts, plot::TimeRange view, const QString& title) const;

 private:
  std::map<int, plot::PlotSeries> series_;
  plot::PlotSeries none_;
};

}  // namespace kestavon::plots
