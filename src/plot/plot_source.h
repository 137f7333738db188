// Where a plot's points come from. This session's decoded records are one
// source; a stored archive can be another, behind the same interface.
#pragma once

#include <memory>
#include <string>

#include "decode/telemetry_state.h"
#include "plot/envelope.h"
#include "plot/plot_series.h"

namespace kestavon::plot {

class PlotSource {
 public:
  virtual ~PlotSource() = default;
  // The channel's points (channel 0..23) in time order. Records without a
  // valid receive time are left out and counted in withoutTime(); a channel
  // outside 0..23 gives an empty series.
  virtual PlotSeries Series(int channel) const = 0;
  // True when the points carry positions in this session's record lists
  // (a click on the plot can then show that record).
  virtual bool HasSessionRecords() const = 0;
  // A source too large to hold whole (the archive) follows the view: for
  // each view it gives a series fine enough to draw `view` over `columns`
  // pixel columns. Other sources' whole Series serves every view.
  virtual bool FollowsView() const { return false; }
  virtual std::shared_ptr<const PlotSeries> SeriesFor(int /*channel*/, TimeRange /*view*/, int /*columns*/) const {
    return nullptr;
  }
};

// The records this session has decoded, read where they lie. The state must
// outlive the source; each Series call reads the records as they stand then.
class SessionSource final : public PlotSource {
 public:
  explicit SessionSource(const TelemetryState& state) : state_(state) {}
  PlotSeries Series(int channel) const override;
  bool HasSessionRecords() const override { return true; }

 private:
  const TelemetryState& state_;
};

}  // namespace kestavon::plot
