#include <gtest/gtest.h>

#include <vector>

#include "limits/limits_evaluation.h"

namespace kestavon {
namespace {

// Appends records whose channel `channel` holds `values`, one a record, to
// the channel's list; each record's receive time is "t<index>".
void Append(TelemetryState& state, int channel, const std::vector<double>& values, int slotOffset = 0) {
  const bool sensor = IsSensorChannel(channel);
  for (double value : values) {
    int& count = sensor ? state.SensorCount : state.PowerCount.emplace(state.PowerCountValue());
    ++count;
    TlmRecord& record = (sensor ? state.SensorRecs : state.PowerRecs).slot(count);
    record.RxTime = "t" + std::to_string(count);
    record.Values[static_cast<size_t>(sensor ? channel : channel - 11 + slotOffset)] = value;
  }
}

LimitsTable Table(int channel, ChannelLimits limits) {
  LimitsTable table;
  table[static_cast<size_t>(channel)] = limits;
  return table;
}

TEST(LimitsEvaluation, SummaryCountsStatesFirstMinMaxAndHighestAlarm) {
  // Bat Volt (channel 22, power slot 11): red <= 6 or >= 9, yellow <= 6.5 or >= 8.5.
  TelemetryState state;
  Append(state, 22, {7, 6.5, 7, 6, 6.0000001, 9, 12, 8.5});
  LimitsEvaluation evaluation(Table(22, {6, 6.5, 8.5, 9, 1}));
  evaluation.Update(state);
  const ChannelSummary& s = evaluation.Summary(22);
  EXPECT_EQ(s.yellow, 3);  // 6.5, 6.0000001, 8.5: bounds are inclusive
  EXPECT_EQ(s.red, 3);     // 6, 9, 12
  EXPECT_EQ(s.first, 2);
  EXPECT_EQ(s.records, 8);
  EXPECT_EQ(s.min, 6);
  EXPECT_EQ(s.max, 12);
  EXPECT_EQ(s.highestAlarm, LimitLevel::Red);
  EXPECT_EQ(s.alarm, LimitLevel::Yellow);
  // Channels without limits stay green and untouched.
  EXPECT_EQ(evaluation.Summary(21).records, 0);
  EXPECT_EQ(evaluation.ChannelsAt(LimitLevel::Yellow), 1);
  EXPECT_EQ(evaluation.ChannelsAt(LimitLevel::Red), 0);
}

TEST(LimitsEvaluation, AllGreenAndEmptyListsGiveNoFirstRecord) {
  TelemetryState state;
  Append(state, 9, {20, 21, 22});
  LimitsTable table = Table(9, {{}, {}, 60, 70, 1});
  table[12] = ChannelLimits{3000, 3100, 3500, 3600, 1};  // the power list stays empty
  LimitsEvaluation evaluation(table);
  evaluation.Update(state);
  EXPECT_EQ(evaluation.Summary(9).first, 0);
  EXPECT_EQ(evaluation.Summary(9).min, 20);
  EXPECT_EQ(evaluation.Summary(9).max, 22);
  EXPECT_EQ(evaluation.Summary(12).records, 0);
  EXPECT_EQ(evaluation.Summary(12).highestAlarm, LimitLevel::Green);
}

// A load in pieces (files of a batch, records of a live session) gives what
// one evaluation of the whole gives, and the changes in record order.
TEST(LimitsEvaluation, UpdatesInPiecesMatchOneUpdateOfTheWhole) {
  const std::vector<double> values{1, 5, 5, 9, 9, 9, 5, 1, 1, 9, 1, 1, 1};
  const LimitsTable table = Table(3, {{}, {}, 4, 8, 2});
  TelemetryState whole;
  Append(whole, 3, values);
  LimitsEvaluation once(table);
  std::vector<AlarmChange> onceChanges;
  once.Update(whole, &onceChanges);

  TelemetryState growing;
  LimitsEvaluation pieces(table);
  std::vector<AlarmChange> pieceChanges;
  for (size_t i = 0; i < values.size(); i += 3) {
    Append(growing, 3, std::vector<double>(values.begin() + static_cast<long>(i),
                                           values.begin() + static_cast<long>(std::min(values.size(), i + 3))));
    pieces.Update(growing, &pieceChanges);
  }
  ASSERT_EQ(pieceChanges.size(), onceChanges.size());
  // Y at 3 (5,5), R at 5 (9,9), Y at 8 (5,1 below red, 5 not both yellow? 5 is
  // yellow, 1 green: not both, so green), R never again (9 alone).
  const std::vector<std::array<int, 4>> expected{{3, 0, 1, 3}, {3, 1, 2, 5}, {3, 2, 0, 8}};
  ASSERT_EQ(onceChanges.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const AlarmChange& c = onceChanges[i];
    EXPECT_EQ((std::array<int, 4>{c.channel, static_cast<int>(c.from), static_cast<int>(c.to), c.index}), expected[i])
        << i;
    EXPECT_EQ(pieceChanges[i].index, c.index) << i;
    EXPECT_EQ(pieceChanges[i].to, c.to) << i;
  }
  EXPECT_EQ(pieces.Summary(3).yellow, once.Summary(3).yellow);
  EXPECT_EQ(pieces.Summary(3).red, once.Summary(3).red);
  EXPECT_EQ(pieces.Events().size(), once.Events().size());
}

TEST(LimitsEvaluation, EventsSpanTheRunThatRoseAndEndWhenTheAlarmFalls) {
  TelemetryState state;
  // Magn Z, persistence 2: yellow from 4, red from 8.
  Append(state, 5, {1, 5, 6, 9, 12, 9, 5, 1, 1, 7, 7});
  LimitsEvaluation evaluation(Table(5, {{}, {}, 4, 8, 2}));
  evaluation.Update(state);
  const std::vector<LimitEvent>& events = evaluation.Events();
  ASSERT_EQ(events.size(), 3u);
  // Yellow from record 2 (the run of two that raised it) until the alarm
  // fell to green at record 9; records 2..7 were at least yellow.
  EXPECT_EQ(events[0].level, LimitLevel::Yellow);
  EXPECT_EQ(events[0].first, 2);
  EXPECT_EQ(events[0].last, 7);
  EXPECT_EQ(events[0].records, 6);
  EXPECT_EQ(events[0].worst, 12);
  EXPECT_FALSE(events[0].open);
  // Red from record 4 (9, 12) until it fell at record 7 (5 and 1 after 9).
  EXPECT_EQ(events[1].level, LimitLevel::Red);
  EXPECT_EQ(events[1].first, 4);
  EXPECT_EQ(events[1].last, 6);
  EXPECT_EQ(events[1].records, 3);
  EXPECT_EQ(events[1].worst, 12);
  EXPECT_FALSE(events[1].open);
  // Yellow again at the end, still open.
  EXPECT_EQ(events[2].level, LimitLevel::Yellow);
  EXPECT_EQ(events[2].first, 10);
  EXPECT_EQ(events[2].last, 11);
  EXPECT_EQ(events[2].records, 2);
  EXPECT_TRUE(events[2].open);
}

TEST(LimitsEvaluation, LowBoundsWorstIsTheLowestValue) {
  TelemetryState state;
  Append(state, 12, {3300, 3050, 2900, 3150, 3300});
  LimitsEvaluation evaluation(Table(12, {3000, 3200, {}, {}, 1}));
  evaluation.Update(state);
  ASSERT_FALSE(evaluation.Events().empty());
  EXPECT_EQ(evaluation.Events().front().worst, 2900);
  EXPECT_EQ(evaluation.Events().front().first, 2);
  EXPECT_EQ(evaluation.Events().front().last, 4);
}

}  // namespace
}  // namespace kestavon
