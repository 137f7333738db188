// One channel's values against receive time, ready to draw: the points in
// time order with a min/max pyramid and running sums, so that the envelope of
// any pixel column and the statistics of any visible range are found without
// reading every point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestavon::plot {

// A point of a series: receive time in seconds since 1970-01-01 00:00:00
// UTC, the channel's value, and the record it came from (1-based position in
// its record list; 0 when the source has no record positions).
struct SeriesPoint {
  double time = 0;
  double value = 0;
  int record = 0;
  // A source that gives a few points for many records (the archive's blocks:
  // first, minimum, maximum, last) puts the records' number and the sum of
  // their values on one of them and 0 on the others, so that statistics
  // still count records.
  long long count = 1;
  std::optional<double> sum = std::nullopt;  // the value itself when none
};

// Minimum and maximum of every aligned block of 2, 4, 8, ... values, so that
// the min/max of any index range takes O(log n) steps.
class MinMaxPyramid {
 public:
  MinMaxPyramid() = default;
  explicit MinMaxPyramid(const std::vector<double>& values);

  struct Range {
    double min;
    double max;
  };
  // Min and max of values[first, last), where `values` are those the
  // pyramid was made of (it does not keep them); first < last <= size
  // required.
  Range Query(const std::vector<double>& values, size_t first, size_t last) const;

 private:
  // Level k (k >= 1) holds blocks of 2^k values, at mins_[k - 1] and
  // maxs_[k - 1]; level 0 is the values themselves.
  std::vector<std::vector<double>> mins_;
  std::vector<std::vector<double>> maxs_;
};

struct SeriesStatistics {
  size_t count = 0;  // records in the range; the others are meaningless at 0
  double min = 0;
  double max = 0;
  double mean = 0;
  double last = 0;   // the value of the latest point in the range
};

// Two points further apart in time than this belong to different passes:
// the plot draws no line between them.
inline constexpr double kPassBreakSeconds = 600;

// Indexes i (0 < i < size) where a pass starts: times[i] - times[i-1] >
// breakSeconds.
std::vector<size_t> PassStarts(const std::vector<double>& times, double breakSeconds = kPassBreakSeconds);

class PlotSeries {
 public:
  PlotSeries() = default;
  // Sorts the points by time (points of the same time keep their order).
  PlotSeries(int channel, std::vector<SeriesPoint> points, long long withoutTime,
             double breakSeconds = kPassBreakSeconds);
  // Points already in order of time, whose passes start where given (each
  // index as PassStarts gives it, ascending): for points that stand for
  // spans of records, whose gaps are not the records' gaps.
  PlotSeries(int channel, const std::vector<SeriesPoint>& points, long long withoutTime,
             std::vector<size_t> passStarts);

  int channel() const { return channel_; }
  size_t size() const { return times_.size(); }
  bool empty() const { return times_.empty(); }
  // Records the source left out because they have no valid receive time.
  long long withoutTime() const { return withoutTime_; }

  const std::vector<double>& times() const { return times_; }
  const std::vector<double>& values() const { return values_; }
  const std::vector<int>& records() const { return records_; }
  // Where each pass after the first starts (see PassStarts).
  const std::vector<size_t>& passStarts() const { return passStarts_; }
  // The first pass start in (from, to), or `to` when there is none.
  size_t NextPassStart(size_t from, size_t to) const;

  // Index of the first point at or after `time`.
  size_t LowerBound(double time) const;
  // Index of the first point after `time`.
  size_t UpperBound(double time) const;
  // Min and max of points [first, last); first < last required.
  MinMaxPyramid::Range Extent(size_t first, size_t last) const { return pyramid_.Query(values_, first, last); }
  // Statistics of the points with begin <= time <= end.
  SeriesStatistics Statistics(double begin, double end) const;
  // The point nearest to `time`, or size() when the series is empty.
  size_t Nearest(double time) const;

 private:
  void Fill(const std::vector<SeriesPoint>& points);

  int channel_ = -1;
  long long withoutTime_ = 0;
  std::vector<double> times_;
  std::vector<double> values_;
  std::vector<int> records_;
  std::vector<size_t> passStarts_;
  std::vector<double> sums_;      // sums_[i] = sum of points 0 .. i-1
  std::vector<long long> counts_;  // counts_[i] = records of points 0 .. i-1
  MinMaxPyramid pyramid_;
};

}  // namespace kestavon::plot
