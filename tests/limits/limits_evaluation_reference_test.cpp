// The evaluation against a plain one that follows the rules record by
// record, on random tables and record lists fed in random pieces. The
// evaluation takes shortcuts (whole blocks, runs of one state); whatever the
// records, its summaries, events and alarm changes must be those of the
// record-by-record walk, to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "limits/limits_evaluation.h"

namespace kestavon {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What the plain walk gives for one channel.
struct Walk {
  ChannelSummary summary;
  std::vector<LimitEvent> events;
  std::vector<AlarmChange> changes;
};

// Every record in list order: its state, the counts, the alarm one record at
// a time, and the events: one opens when the alarm rises, covering the run
// that raised it (worst value: the rising record's, unless an earlier one of
// the run lies farther out), goes on with every later record at least at its
// level (a record farther out becomes the worst), and ends when the alarm
// falls below its level.
Walk WalkChannel(int channel, const ChannelLimits& limits, const std::vector<double>& values) {
  Walk walk;
  ChannelSummary& s = walk.summary;
  LimitAlarm alarm(limits.persistence);
  std::array<int, 3> open{-1, -1, -1};
  std::array<double, 3> openExcess{};  // of the open events' worst values
  for (int n = 1; n <= static_cast<int>(values.size()); ++n) {
    const double value = values[static_cast<size_t>(n - 1)];
    const LimitLevel level = LevelOf(limits, value);
    s.yellow += level == LimitLevel::Yellow;
    s.red += level == LimitLevel::Red;
    if (level != LimitLevel::Green && s.first == 0) s.first = n;
    s.min = n == 1 ? value : std::min(s.min, value);
    s.max = n == 1 ? value : std::max(s.max, value);
    s.records = n;
    for (int at = 1; at <= static_cast<int>(level); ++at) {
      if (open[static_cast<size_t>(at)] < 0) continue;
      LimitEvent& event = walk.events[static_cast<size_t>(open[static_cast<size_t>(at)])];
      event.last = n;
      ++event.records;
      if (Excess(limits, value) > openExcess[static_cast<size_t>(at)]) {
        event.worst = value;
        openExcess[static_cast<size_t>(at)] = Excess(limits, value);
      }
    }
    const LimitLevel before = alarm.level();
    const LimitLevel after = alarm.Take(level);
    if (after == before) continue;
    s.alarm = after;
    s.highestAlarm = std::max(s.highestAlarm, after);
    walk.changes.push_back({channel, before, after, n});
    if (after > before) {
      LimitEvent event;
      event.channel = channel;
      event.level = after;
      event.first = std::max(1, n - limits.persistence + 1);
      event.last = n;
      event.records = n - event.first + 1;
      event.worst = value;
      double& worstExcess = openExcess[static_cast<size_t>(after)];
      worstExcess = Excess(limits, value);
      for (int k = event.first; k < n; ++k) {
        const double earlier = values[static_cast<size_t>(k - 1)];
        if (Excess(limits, earlier) > worstExcess) {
          event.worst = earlier;
          worstExcess = Excess(limits, earlier);
        }
      }
      open[static_cast<size_t>(after)] = static_cast<int>(walk.events.size());
      walk.events.push_back(event);
    } else {
      for (int at = static_cast<int>(after) + 1; at <= 2; ++at) {
        const int event = open[static_cast<size_t>(at)];
        if (event >= 0) walk.events[static_cast<size_t>(event)].open = false;
        open[static_cast<size_t>(at)] = -1;
      }
    }
  }
  return walk;
}

// Doubles compared by their bits: -0 is not 0, and a NaN equals a NaN.
bool Same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

void ExpectSameSummary(const ChannelSummary& got, const ChannelSummary& want) {
  EXPECT_EQ(got.yellow, want.yellow);
  EXPECT_EQ(got.red, want.red);
  EXPECT_EQ(got.first, want.first);
  EXPECT_EQ(got.records, want.records);
  if (want.records > 0) {
    EXPECT_TRUE(Same(got.min, want.min)) << got.min << " " << want.min;
    EXPECT_TRUE(Same(got.max, want.max)) << got.max << " " << want.max;
  }
  EXPECT_EQ(got.highestAlarm, want.highestAlarm);
  EXPECT_EQ(got.alarm, want.alarm);
}

void ExpectSameEvent(const LimitEvent& got, const LimitEvent& want) {
  EXPECT_EQ(got.channel, want.channel);
  EXPECT_EQ(got.level, want.level);
  EXPECT_EQ(got.first, want.first);
  EXPECT_EQ(got.last, want.last);
  EXPECT_EQ(got.records, want.records);
  EXPECT_TRUE(Same(got.worst, want.worst)) << got.worst << " " << want.worst;
  EXPECT_EQ(got.open, want.open);
}

// Bounds around 0..100, some left out; persistence 1 to 4.
ChannelLimits RandomLimits(std::mt19937& random) {
  std::uniform_int_distribution<int> coin(0, 3);
  std::uniform_real_distribution<double> margin(0, 15);
  ChannelLimits limits;
  const double yellowLow = 20 + margin(random);
  const double yellowHigh = 80 - margin(random);
  if (coin(random) != 0) limits.yellowLow = yellowLow;
  if (coin(random) != 0) limits.yellowHigh = yellowHigh;
  // A red bound equal to the yellow one now and then: then no record is yellow on that side.
  if (coin(random) != 0) limits.redLow = coin(random) == 0 ? yellowLow : yellowLow - margin(random);
  if (coin(random) != 0) limits.redHigh = coin(random) == 0 ? yellowHigh : yellowHigh + margin(random);
  limits.persistence = std::uniform_int_distribution<int>(1, 4)(random);
  return limits;
}

// A channel's values: runs of a few to a few hundred records that stay
// green, yellow or red, or flicker between states, or sweep across the
// bounds; now and then a value exactly on a bound, a NaN, an infinity or -0.
std::vector<double> RandomValues(std::mt19937& random, const ChannelLimits& limits, int count) {
  const std::array<double, 11> special{limits.redLow.value_or(0), limits.yellowLow.value_or(0),
                                       limits.yellowHigh.value_or(100), limits.redHigh.value_or(100),
                                       kNan, kInf, -kInf, -0.0, 0.0, 50, -1e300};
  std::uniform_real_distribution<double> anywhere(-20, 120);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> runLength(1, 300);
  std::vector<double> values;
  while (static_cast<int>(values.size()) < count) {
    const int left = count - static_cast<int>(values.size());
    const int length = std::min(runLength(random) / (kind(random) < 5 ? 30 : 1) + 1, left);
    const int how = kind(random);
    const double centre = anywhere(random);
    for (int i = 0; i < length; ++i) {
      double value;
      if (how == 0) value = special[std::uniform_int_distribution<size_t>(0, special.size() - 1)(random)];
      else if (how <= 2) value = anywhere(random);                              // flicker
      else if (how == 3) value = -20 + 140.0 * i / length;                      // sweep
      else value = centre + std::uniform_real_distribution<double>(-1, 1)(random);  // steady
      values.push_back(value);
    }
  }
  return values;
}

void Fill(TelemetryState& state, int channel, const std::vector<double>& values) {
  RecordList& list = IsSensorChannel(channel) ? state.SensorRecs : state.PowerRecs;
  for (size_t i = 0; i < values.size(); ++i) {
    list.slot(static_cast<int>(i) + 1).Values[static_cast<size_t>(Channel(channel).slot)] = values[i];
  }
}

TEST(LimitsEvaluationReference, RandomTablesAndRecordsInRandomPiecesMatchTheRecordByRecordWalk) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Lists of a few records to a full one; a few channels of each list or all.
    const int sensorCount = std::uniform_int_distribution<int>(0, seed % 10 == 0 ? kRecordCapacity : 1500)(random);
    const int powerCount = std::uniform_int_distribution<int>(0, seed % 10 == 0 ? kRecordCapacity : 1500)(random);
    LimitsTable table;
    std::array<std::vector<double>, kChannelCount> values;
    TelemetryState full;
    for (int channel = 0; channel < kChannelCount; ++channel) {
      if (seed % 3 != 0 && std::uniform_int_distribution<int>(0, 2)(random) == 0) continue;
      table[static_cast<size_t>(channel)] = RandomLimits(random);
      values[static_cast<size_t>(channel)] = RandomValues(random, *table[static_cast<size_t>(channel)],
                                                          IsSensorChannel(channel) ? sensorCount : powerCount);
      Fill(full, channel, values[static_cast<size_t>(channel)]);
    }

    // The lists grow in pieces, as files of a batch or records of a live
    // session add them: one record, a few, or many blocks.
    TelemetryState state;
    LimitsEvaluation evaluation(table);
    std::vector<AlarmChange> changes;
    std::uniform_int_distribution<int> piece(0, 3);
    while (state.SensorCount < sensorCount || state.PowerCountValue() < powerCount) {
      const auto grow = [&](int have, int want) {
        const int step = std::array<int, 4>{1, 7, 130, 1000}[static_cast<size_t>(piece(random))];
        return std::min(want, have + std::uniform_int_distribution<int>(0, step)(random));
      };
      const int sensorTo = grow(state.SensorCount, sensorCount);
      const int powerTo = grow(state.PowerCountValue(), powerCount);
      for (int n = state.SensorCount + 1; n <= sensorTo; ++n) state.SensorRecs.slot(n) = full.SensorRecs.at(n);
      for (int n = state.PowerCountValue() + 1; n <= powerTo; ++n) state.PowerRecs.slot(n) = full.PowerRecs.at(n);
      const int powerBefore = state.PowerCountValue();
      state.SensorCount = sensorTo;
      state.PowerCount = powerTo;
      const size_t changesBefore = changes.size();
      evaluation.Update(state, &changes);
      // Within one update: the sensor list's changes, then the power list's,
      // each in record order.
      const auto added = std::vector<AlarmChange>(changes.begin() + static_cast<long>(changesBefore), changes.end());
      const auto power =
          std::find_if(added.begin(), added.end(), [](const AlarmChange& c) { return IsPowerChannel(c.channel); });
      EXPECT_TRUE(std::all_of(power, added.end(), [](const AlarmChange& c) { return IsPowerChannel(c.channel); }));
      const auto byIndex = [](const AlarmChange& a, const AlarmChange& b) { return a.index < b.index; };
      EXPECT_TRUE(std::is_sorted(added.begin(), power, byIndex));
      EXPECT_TRUE(std::is_sorted(power, added.end(), byIndex));
      EXPECT_TRUE(std::all_of(power, added.end(), [&](const AlarmChange& c) { return c.index > powerBefore; }));
    }

    for (int channel = 0; channel < kChannelCount; ++channel) {
      SCOPED_TRACE(::testing::Message() << "channel " << channel);
      if (!table[static_cast<size_t>(channel)]) {
        EXPECT_EQ(evaluation.Summary(channel).records, 0);
        continue;
      }
      const Walk walk =
          WalkChannel(channel, *table[static_cast<size_t>(channel)], values[static_cast<size_t>(channel)]);
      ExpectSameSummary(evaluation.Summary(channel), walk.summary);
      std::vector<LimitEvent> events;
      std::copy_if(evaluation.Events().begin(), evaluation.Events().end(), std::back_inserter(events),
                   [channel](const LimitEvent& e) { return e.channel == channel; });
      ASSERT_EQ(events.size(), walk.events.size());
      for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "event " << i);
        ExpectSameEvent(events[i], walk.events[i]);
      }
      std::vector<AlarmChange> channelChanges;
      std::copy_if(changes.begin(), changes.end(), std::back_inserter(channelChanges),
                   [channel](const AlarmChange& c) { return c.channel == channel; });
      ASSERT_EQ(channelChanges.size(), walk.changes.size());
      for (size_t i = 0; i < channelChanges.size(); ++i) {
        EXPECT_EQ(channelChanges[i].from, walk.changes[i].from) << i;
        EXPECT_EQ(channelChanges[i].to, walk.changes[i].to) << i;
        EXPECT_EQ(channelChanges[i].index, walk.changes[i].index) << i;
      }
    }
  }
}

}  // namespace
}  // namespace kestavon
