/*
 * Checks the plot's series data. MinMaxPyramid must answer min and max over any half-open index
 * range exactly as a scan does. PlotSeries sorts its points by time, keeping each point's record
 * number, and answers visible-range statistics, nearest-point and pass-start queries.
 * SessionSource builds a channel's series from the session's record lists and counts the records
 * whose receive time cannot be read.
 */
#include "plot/plot_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "decode/channel_table.h"
#include "plot/plot_source.h"

namespace kestavon::plot {
namespace {

// Fixed seed, so each size gets the same values on every run. The values are uniform over [-1000,
// 1000).
std::vector<double> RandomValues(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-1000, 1000);
  std::vector<double> values(n);
  for (double& v : values) v = value(random);
  return values;
}

// Every range of every length against a plain scan, over sizes that are and
// are not powers of two, so each ragged end of each level is met.
TEST(MinMaxPyramid, AnswersEveryRangeAsAScanDoes) {
  for (const size_t n : {1u, 2u, 3u, 7u, 8u, 33u, 100u}) {
    const std::vector<double> values = RandomValues(n, static_cast<unsigned>(n));
    const MinMaxPyramid pyramid(values);
    for (size_t first = 0; first < n; ++first) {
      for (size_t last = first + 1; last <= n; ++last) {
        const auto [lo, hi] = std::minmax_element(values.begin() + first, values.begin() + last);
        // Query takes the values alongside the pyramid and the half-open range [first, last).
        const MinMaxPyramid::Range range = pyramid.Query(values, first, last);
        ASSERT_EQ(range.min, *lo) << n << " [" << first << "," << last << ")";
        ASSERT_EQ(range.max, *hi) << n << " [" << first << "," << last << ")";
      }
    }
  }
}

TEST(PlotSeries, SortsPointsByTimeAndKeepsTheirRecords) {
  // Arguments are the channel, points as {time, value, record} and the count without time. Both
  // points at time 10 keep their given order (records 5 then 8), so the sort is stable.
  const PlotSeries series(3, {{30, 3.0, 7}, {10, 1.0, 5}, {20, 2.0, 6}, {10, 1.5, 8}}, 2);
  EXPECT_EQ(series.times(), (std::vector<double>{10, 10, 20, 30}));
  EXPECT_EQ(series.values(), (std::vector<double>{1.0, 1.5, 2.0, 3.0}));
  EXPECT_EQ(series.records(), (std::vector<int>{5, 8, 6, 7}));
  EXPECT_EQ(series.withoutTime(), 2);
}

TEST(PlotSeries, StatisticsOfTheVisibleRangeMatchAPlainScan) {
  std::vector<SeriesPoint> points;
  const std::vector<double> values = RandomValues(500, 7);
  // Times run 0, 2, 4 up to 998, so odd or fractional bounds fall between points.
  for (size_t i = 0; i < values.size(); ++i) points.push_back({static_cast<double>(i * 2), values[i], 0});
  const PlotSeries series(0, points, 0);
  struct Case {
    double begin, end;
  };
  // Both ends are inclusive. {100, 101} holds only 100, {-50, 5} holds 0, 2 and 4, and {250.5,
  // 251.9} holds nothing, so its count must be 0.
  for (const Case c : {Case{0, 998}, Case{100, 101}, Case{101, 103}, Case{-50, 5}, Case{990, 5000}, Case{250.5, 251.9}}) {
    std::vector<double> inside;
    for (const SeriesPoint& p : points) {
      if (p.time >= c.begin && p.time <= c.end) inside.push_back(p.value);
    }
    const SeriesStatistics stats = series.Statistics(c.begin, c.end);
    ASSERT_EQ(stats.count, inside.size()) << c.begin;
    if (inside.empty()) continue;
    EXPECT_EQ(stats.min, *std::min_element(inside.begin(), inside.end()));
    EXPECT_EQ(stats.max, *std::max_element(inside.begin(), inside.end()));
    EXPECT_NEAR(stats.mean, std::accumulate(inside.begin(), inside.end(), 0.0) / inside.size(), 1e-9);
    EXPECT_EQ(stats.last, inside.back());
  }
}

TEST(PlotSeries, NearestPointToAnInstant) {
  const PlotSeries series(0, {{10, 1, 1}, {20, 2, 2}, {40, 4, 3}}, 0);
  struct Case {
    double time;
    size_t index;
  };
  // 15 is equally far from 10 and 20 and goes to the earlier point, index 0. 31 is 9 from 40 and
  // 11 from 20, so it takes index 2. Times outside the series clamp to the first or last point.
  for (const Case c : {Case{0, 0}, Case{14, 0}, Case{15, 0}, Case{16, 1}, Case{31, 2}, Case{99, 2}}) {
    EXPECT_EQ(series.Nearest(c.time), c.index) << c.time;
  }
}

TEST(PassStarts, AGapOfMoreThanTenMinutesStartsAPass) {
  // The gaps are 600, 600, 601, 1 and 3198. A gap of exactly 600 does not start a pass, while 601
  // does, at index 3.
  EXPECT_EQ(PassStarts({0, 600, 1200, 1801, 1802, 5000}), (std::vector<size_t>{3, 5}));
  EXPECT_TRUE(PassStarts({}).empty());
  // The gaps of 690 and 1290 start passes at indexes 2 and 4.
  const PlotSeries series(0, {{0, 0, 0}, {10, 0, 0}, {700, 0, 0}, {710, 0, 0}, {2000, 0, 0}}, 0);
  EXPECT_EQ(series.NextPassStart(0, 5), 2u);
  // The search begins after the given index, so starting from the pass start at 2 finds 4.
  EXPECT_EQ(series.NextPassStart(2, 5), 4u);
  EXPECT_EQ(series.NextPassStart(2, 4), 4u);  // none before the end asked for
}

TEST(SessionSource, ReadsAChannelsRecordsAndCountsThoseWithoutReceiveTime) {
  TelemetryState state;
  const char* times[] = {"2016-04-03 14:00:10", "", "2016-04-03 14:00:05", "2016-02-30 10:00:00",
                         "2016-04-03 14:00:20"};
  for (int n = 1; n <= 5; ++n) {
    // Record slots are numbered from 1.
    TlmRecord& record = state.PowerRecs.slot(n);
    record.RxTime = times[n - 1];
    record.Values[Channel(22).slot] = n * 1.5;
  }
  state.PowerCount = 5;
  const PlotSeries series = SessionSource(state).Series(22);
  EXPECT_EQ(series.channel(), 22);
  // The empty text and the impossible date 2016-02-30 both count as without time, and those
  // records are left out of the series.
  EXPECT_EQ(series.withoutTime(), 2);
  // The three timed records are sorted by receive time: 14:00:05 (record 3), 14:00:10 (record 1)
  // and 14:00:20 (record 5). Their values are n times 1.5.
  EXPECT_EQ(series.records(), (std::vector<int>{3, 1, 5}));
  EXPECT_EQ(series.values(), (std::vector<double>{4.5, 1.5, 7.5}));
  EXPECT_EQ(series.times().front(), 1459692005.0);
  // The sensor list is empty: nothing to count.
  const PlotSeries sensor = SessionSource(state).Series(0);
  EXPECT_TRUE(sensor.empty());
  EXPECT_EQ(sensor.withoutTime(), 0);
}

}  // namespace
}  // namespace kestavon::plot
