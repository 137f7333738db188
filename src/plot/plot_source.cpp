/*
 * Turns the session's in-memory record list into one channel's series. Records 1..count are read
 * in order, with count capped at kRecordCapacity. Each record with a receive time gives a point
 * numbered by its position; those without one are only counted as withoutTime.
 */
#include "plot/plot_source.h"

#include <algorithm>
#include <vector>

#include "decode/channel_table.h"
#include "plot/time_axis.h"

namespace kestavon::plot {

PlotSeries SessionSource::Series(int channel) const {
  // An invalid channel gives an empty series without looking up a slot.
  if (!IsValidChannel(channel)) return PlotSeries(channel, {}, 0);
  const RecordList& list = ListOf(state_, channel);
  const int count = std::min(CountOf(state_, channel), kRecordCapacity);
  const size_t slot = static_cast<size_t>(Channel(channel).slot);
  std::vector<SeriesPoint> points;
  // A negative count reserves nothing and the loop below does not run.
  points.reserve(static_cast<size_t>(std::max(count, 0)));
  long long withoutTime = 0;
  for (int n = 1; n <= count; ++n) {
    const TlmRecord& record = list.at(n);
    const std::optional<int64_t> time = record.RxTime.Seconds();
    if (!time) {
      ++withoutTime;
      continue;
    }
    points.push_back({static_cast<double>(*time), record.Values[slot], n});
  }
  return PlotSeries(channel, std::move(points), withoutTime);
}

}  // namespace kestavon::plot
