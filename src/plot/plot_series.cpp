/*
 * Holds one channel's points in parallel arrays sorted by time. A min/max pyramid and prefix sums
 * of values and record counts sit beside them, and passes are split where gaps occur. Range
 * queries binary-search the times for indexes; Extent then uses the pyramid and Statistics the
 * prefix sums, so neither visits every point. The pyramid keeps only the coarser levels, so the
 * same values must be passed back to it on each query.
 */
#include "plot/plot_series.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace kestavon::plot {

MinMaxPyramid::MinMaxPyramid(const std::vector<double>& values) {
  // Pointers into mins_ and maxs_ stay valid: no level is added beyond the
  // room reserved (a size_t halves to 1 in fewer than 64 steps).
  mins_.reserve(64);
  maxs_.reserve(64);
  const std::vector<double>* lowMin = &values;
  const std::vector<double>* lowMax = &values;
  while (lowMin->size() > 1) {
    // Pairs only: an odd last element gets no block at this level (5 values give 2 blocks here,
    // then 1), and Query reads such elements at a finer level.
    std::vector<double> mins(lowMin->size() / 2);
    std::vector<double> maxs(lowMin->size() / 2);
    for (size_t i = 0; i < mins.size(); ++i) {
      mins[i] = std::min((*lowMin)[2 * i], (*lowMin)[2 * i + 1]);
      maxs[i] = std::max((*lowMax)[2 * i], (*lowMax)[2 * i + 1]);
    }
    mins_.push_back(std::move(mins));
    maxs_.push_back(std::move(maxs));
    lowMin = &mins_.back();
    lowMax = &maxs_.back();
  }
}

MinMaxPyramid::Range MinMaxPyramid::Query(const std::vector<double>& values, size_t first, size_t last) const {
  const auto mins = [&](size_t level) -> const std::vector<double>& { return level == 0 ? values : mins_[level - 1]; };
  const auto maxs = [&](size_t level) -> const std::vector<double>& { return level == 0 ? values : maxs_[level - 1]; };
  const size_t levels = mins_.size() + 1;
  // Starting from values[first] needs first < size; the loop then widens it.
  Range range{values[first], values[first]};
  size_t level = 0;
  // Climb while whole blocks fit, take the ragged ends at each level.
  while (first < last) {
    if (level + 1 < levels) {
      if (first & 1) {
        range.min = std::min(range.min, mins(level)[first]);
        range.max = std::max(range.max, maxs(level)[first]);
        ++first;
      }
      if (last & 1) {
        --last;
        range.min = std::min(range.min, mins(level)[last]);
        range.max = std::max(range.max, maxs(level)[last]);
      }
      // A block of the next level exists only for complete pairs.
      if (first < last && last / 2 <= mins(level + 1).size()) {
        first /= 2;
        last /= 2;
        ++level;
        continue;
      }
    }
    const std::vector<double>& lo = mins(level);
    const std::vector<double>& hi = maxs(level);
    for (size_t i = first; i < last; ++i) {
      range.min = std::min(range.min, lo[i]);
      range.max = std::max(range.max, hi[i]);
    }
    break;
  }
  return range;
}

std::vector<size_t> PassStarts(const std::vector<double>& times, double breakSeconds) {
  std::vector<size_t> starts;
  for (size_t i = 1; i < times.size(); ++i) {
    // A gap of exactly breakSeconds stays in one pass: with 600, points 600 s apart are joined and
    // points 601 s apart are not.
    if (times[i] - times[i - 1] > breakSeconds) starts.push_back(i);
  }
  return starts;
}

PlotSeries::PlotSeries(int channel, std::vector<SeriesPoint> points, long long withoutTime, double breakSeconds)
    : channel_(channel), withoutTime_(withoutTime) {
  const auto earlier = [](const SeriesPoint& a, const SeriesPoint& b) { return a.time < b.time; };
  // Sources mostly give their points in order already.
  if (!std::is_sorted(points.begin(), points.end(), earlier)) std::stable_sort(points.begin(), points.end(), earlier);
  Fill(points);
  passStarts_ = PassStarts(times_, breakSeconds);
}

PlotSeries::PlotSeries(int channel, const std::vector<SeriesPoint>& points, long long withoutTime,
                       std::vector<size_t> passStarts)
    : channel_(channel), withoutTime_(withoutTime) {
  // Order and pass starts are taken as given; nothing here checks them.
  Fill(points);
  passStarts_ = std::move(passStarts);
}

void PlotSeries::Fill(const std::vector<SeriesPoint>& points) {
  times_.reserve(points.size());
  values_.reserve(points.size());
  records_.reserve(points.size());
  sums_.reserve(points.size() + 1);
  counts_.reserve(points.size() + 1);
  sums_.push_back(0);
  counts_.push_back(0);
  for (const SeriesPoint& p : points) {
    times_.push_back(p.time);
    values_.push_back(p.value);
    records_.push_back(p.record);
    // A point without a sum adds its own value, so a plain point contributes its value once with a
    // count of 1.
    sums_.push_back(sums_.back() + p.sum.value_or(p.value));
    counts_.push_back(counts_.back() + p.count);
  }
  // An empty series keeps the default pyramid, which Extent must not query.
  if (!values_.empty()) pyramid_ = MinMaxPyramid(values_);
}

size_t PlotSeries::NextPassStart(size_t from, size_t to) const {
  // upper_bound gives the first start strictly after from, so a run starting at a pass start is
  // not cut at itself.
  const auto next = std::upper_bound(passStarts_.begin(), passStarts_.end(), from);
  return (next != passStarts_.end() && *next < to) ? *next : to;
}

size_t PlotSeries::LowerBound(double time) const {
  return static_cast<size_t>(std::lower_bound(times_.begin(), times_.end(), time) - times_.begin());
}

size_t PlotSeries::UpperBound(double time) const {
  return static_cast<size_t>(std::upper_bound(times_.begin(), times_.end(), time) - times_.begin());
}

SeriesStatistics PlotSeries::Statistics(double begin, double end) const {
  SeriesStatistics stats;
  // Both begin and end are included, through LowerBound and UpperBound.
  const size_t first = LowerBound(begin);
  const size_t last = UpperBound(end);
  if (first >= last) return stats;
  const MinMaxPyramid::Range range = Extent(first, last);
  const long long records = counts_[last] - counts_[first];
  stats.min = range.min;
  stats.max = range.max;
  // Zero records means the included points are only block extremes whose counted point lies
  // outside; then the plain mean of those points is used.
  if (records > 0) {
    stats.count = static_cast<size_t>(records);
    stats.mean = (sums_[last] - sums_[first]) / static_cast<double>(records);
  } else {
    // Only the extremes of a block that the range cuts: what they show.
    stats.count = last - first;
    double sum = 0;
    for (size_t i = first; i < last; ++i) sum += values_[i];
    stats.mean = sum / static_cast<double>(stats.count);
  }
  stats.last = values_[last - 1];
  return stats;
}

size_t PlotSeries::Nearest(double time) const {
  if (times_.empty()) return 0;
  const size_t after = LowerBound(time);
  if (after == 0) return 0;
  if (after == times_.size()) return after - 1;
  // Ties go to the earlier point: with times 10 and 20, time 15 gives index 0.
  return (time - times_[after - 1] <= times_[after] - time) ? after - 1 : after;
}

}  // namespace kestavon::plot
