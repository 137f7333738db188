// The series a layout needs, loaded once from a source, and the scene that
// shows them over a time range: shared by the window and `kestavon plot`.
#pragma once

#include <map>
#include <optional>

#include "limits/channel_limits.h"
#include "plot/plot_layout.h"
#include "plot/plot_source.h"
#include "viewer/plots/plot_scene.h"

namespace kestavon::plots_window {

class PlotContent {
 public:
  // Loads every channel of the layout's charts from `source`. A source that
  // gives series per view (the archive) must outlive the content, which
  // asks it again for each view it shows.
  PlotContent(const plot::PlotSource& source, const std::vector<plot::ChartLayout>& charts);

  // The series fit for `view` over `columns` pixel columns, where the
  // source gives series per view; nothing changes otherwise.
  void Follow(plot::TimeRange view, int columns);
  // The pixel columns Scene assumes for its view (the picture's width).
  void SetColumns(int columns) { columns_ = columns; }
  // The limits the scene marks: a dashed line at each bound of a channel
  // shown (yellow and red), and what lies beyond in its state's colour.
  void SetLimits(const LimitsTable& limits) { limits_ = limits; }

  // The series of a channel (empty when the layout has none for it).
  const plot::PlotSeries& Series(int channel) const;
  // Records without a receive time among the channels shown.
  long long WithoutTime() const;
  // From the earliest to the latest point of all channels; none when no
  // channel has a point.
  std::optional<plot::TimeRange> FullRange() const;
  // True when some channel has a point with begin <= time <= end.
  bool AnyPointIn(plot::TimeRange range) const;

  // The scene of `view` (after Follow(view) for a source of series per view).
  PlotScene Scene(const std::vector<plot::ChartLayout>& charts, plot::TimeRange view, const QString& title);

 private:
  const plot::PlotSource* followed_ = nullptr;  // a source of series per view
  int columns_ = 1600;
  LimitsTable limits_{};
  std::map<int, std::shared_ptr<const plot::PlotSeries>> series_;
  plot::PlotSeries none_;
};

}  // namespace kestavon::plots_window
