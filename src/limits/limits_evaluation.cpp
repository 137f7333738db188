#include "limits/limits_evaluation.h"

#include <algorithm>
#include <array>
#include <limits>

#include "decode/channel_table.h"

namespace kestavon {

LimitsEvaluation::LimitsEvaluation(const LimitsTable& table) : table_(table) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const std::optional<ChannelLimits>& limits = table_[static_cast<size_t>(channel)];
    if (!limits) continue;
    Tracker& tracker = trackers_[static_cast<size_t>(channel)];
    tracker.test = LevelTest(*limits);
    tracker.alarm = LimitAlarm(limits->persistence);
    tracker.slot = static_cast<size_t>(Channel(channel).slot);
    tracker.low = limits->yellowLow.value_or(limits->redLow.value_or(-std::numeric_limits<double>::infinity()));
    tracker.high = limits->yellowHigh.value_or(limits->redHigh.value_or(std::numeric_limits<double>::infinity()));
    (IsSensorChannel(channel) ? sensorChannels_ : powerChannels_).push_back(channel);
  }
}

int LimitsEvaluation::ChannelsAt(LimitLevel level) const {
  return static_cast<int>(std::count_if(summaries_.begin(), summaries_.end(),
                                        [level](const ChannelSummary& summary) { return summary.alarm == level; }));
}

void LimitsEvaluation::Update(const TelemetryState& state, std::vector<AlarmChange>* changes) {
  const int sensorCount = std::min(state.SensorCount, kRecordCapacity);
  const int powerCount = std::min(state.PowerCountValue(), kRecordCapacity);
  if (sensorCount > sensorDone_) Evaluate(state, RecordListKind::Sensor, sensorDone_ + 1, sensorCount, changes);
  if (powerCount > powerDone_) Evaluate(state, RecordListKind::Power, powerDone_ + 1, powerCount, changes);
  sensorDone_ = std::max(sensorDone_, sensorCount);
  powerDone_ = std::max(powerDone_, powerCount);
}

void LimitsEvaluation::Evaluate(const TelemetryState& state, RecordListKind list, int from, int to,
                                std::vector<AlarmChange>* changes) {
  const std::vector<int>& channels = list == RecordListKind::Sensor ? sensorChannels_ : powerChannels_;
  if (channels.empty()) return;
  const RecordList& records = list == RecordListKind::Sensor ? state.SensorRecs : state.PowerRecs;
  // Block by block, each channel in turn: a block of records stays in the
  // cache while its channels are read, so the list is fetched from memory
  // once, and each channel's counts stay in registers over its block.
  constexpr int kBlock = 128;
  for (int first = from; first <= to; first += kBlock) {
    const int last = std::min(to, first + kBlock - 1);
    const size_t changesBefore = changes != nullptr ? changes->size() : 0;
    for (const int channel : channels) EvaluateChannel(records, channel, first, last, changes);
    if (changes != nullptr && changes->size() - changesBefore > 1) {
      std::stable_sort(changes->begin() + static_cast<long>(changesBefore), changes->end(),
                       [](const AlarmChange& a, const AlarmChange& b) { return a.index < b.index; });
    }
  }
}

void LimitsEvaluation::EvaluateChannel(const RecordList& records, int channel, int from, int to,
                                       std::vector<AlarmChange>* changes) {
  Tracker& tracker = trackers_[static_cast<size_t>(channel)];
  ChannelSummary summary = summaries_[static_cast<size_t>(channel)];
  LimitAlarm alarm = tracker.alarm;
  const LevelTest test = tracker.test;
  const size_t slot = tracker.slot;
  // First the states, counts and extremes of the block, a loop without
  // branches; then the alarm and the events, which only the states drive.
  constexpr int kMaxBlock = 128;
  std::array<double, kMaxBlock> values;
  std::array<LimitLevel, kMaxBlock> levels;
  const int length = to - from + 1;
  for (int i = 0; i < length; ++i) values[static_cast<size_t>(i)] = records.at(from + i).Values[slot];
  if (summary.records == 0 && length > 0) summary.min = summary.max = values[0];
  int yellow = 0;
  int red = 0;
  for (int i = 0; i < length; ++i) {
    const double value = values[static_cast<size_t>(i)];
    const LimitLevel level = test(value);
    levels[static_cast<size_t>(i)] = level;
    yellow += level == LimitLevel::Yellow;
    red += level == LimitLevel::Red;
    summary.min = std::min(summary.min, value);
    summary.max = std::max(summary.max, value);
  }
  summary.yellow += yellow;
  summary.red += red;
  summary.records += length;
  const bool anyOpen = tracker.openEvent[1] >= 0 || tracker.openEvent[2] >= 0;
  if (yellow + red == 0 && alarm.level() == LimitLevel::Green && !anyOpen) {
    // A green block under a green alarm changes nothing but the runs.
    alarm.TakeGreens(length);
    summaries_[static_cast<size_t>(channel)] = summary;
    tracker.alarm = alarm;
    return;
  }
  for (int i = 0; i < length; ++i) {
    const int n = from + i;
    const double value = values[static_cast<size_t>(i)];
    const LimitLevel level = levels[static_cast<size_t>(i)];
    if (level != LimitLevel::Green && summary.first == 0) summary.first = n;

    // Open events go on with every record at least at their level.
    for (int at = static_cast<int>(level); at >= 1; --at) {
      const int open = tracker.openEvent[static_cast<size_t>(at)];
      if (open < 0) continue;
      LimitEvent& event = events_[static_cast<size_t>(open)];
      event.last = n;
      ++event.records;
      if (const double excess = tracker.ExcessOf(value); excess > event.worstExcess) {
        event.worst = value;
        event.worstExcess = excess;
      }
    }

    const LimitLevel before = alarm.level();
    const LimitLevel after = alarm.Take(level);
    if (after == before) continue;
    summary.alarm = after;
    summary.highestAlarm = std::max(summary.highestAlarm, after);
    if (after > before) {
      Rise(channel, after, n, value);
      // The run that raised the alarm, up to this record.
      LimitEvent& event = events_.back();
      const int persistence = table_[static_cast<size_t>(channel)]->persistence;
      event.first = std::max(1, n - persistence + 1);
      event.records = n - event.first + 1;
      event.worstExcess = tracker.ExcessOf(value);
      for (int k = event.first; k < n; ++k) {
        const double earlier = records.at(k).Values[slot];
        if (const double excess = tracker.ExcessOf(earlier); excess > event.worstExcess) {
          event.worst = earlier;
          event.worstExcess = excess;
        }
      }
    } else {
      // Events above the new level end.
      for (int at = static_cast<int>(after) + 1; at <= 2; ++at) {
        int& open = tracker.openEvent[static_cast<size_t>(at)];
        if (open >= 0) events_[static_cast<size_t>(open)].open = false;
        open = -1;
      }
    }
    if (changes != nullptr) changes->push_back({channel, before, after, n});
  }
  summaries_[static_cast<size_t>(channel)] = summary;
  tracker.alarm = alarm;
}

void LimitsEvaluation::Rise(int channel, LimitLevel to, int index, double value) {
  LimitEvent event;
  event.channel = channel;
  event.level = to;
  event.first = event.last = index;
  event.records = 1;
  event.worst = value;
  trackers_[static_cast<size_t>(channel)].openEvent[static_cast<size_t>(to)] = static_cast<int>(events_.size());
  events_.push_back(event);
}

}  // namespace kestavon
