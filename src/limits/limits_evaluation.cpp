#include "limits/limits_evaluation.h"

#include <algorithm>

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
  // One pass over the records with every channel of the list: a record's
  // values share a cache line, and the list is read once, not once a
  // channel.
  for (int n = from; n <= to; ++n) {
    const TlmRecord& record = records.at(n);
    for (const int channel : channels) {
      Tracker& tracker = trackers_[static_cast<size_t>(channel)];
      const double value = record.Values[tracker.slot];
      ChannelSummary& summary = summaries_[static_cast<size_t>(channel)];
      const LimitLevel level = tracker.test(value);
      summary.yellow += level == LimitLevel::Yellow;
      summary.red += level == LimitLevel::Red;
      if (level != LimitLevel::Green && summary.first == 0) summary.first = n;
      if (summary.records == 0) {
        summary.min = summary.max = value;
      } else {
        summary.min = std::min(summary.min, value);
        summary.max = std::max(summary.max, value);
      }
      ++summary.records;

      // Open events go on with every record at least at their level.
      for (int at = static_cast<int>(level); at >= 1; --at) {
        const int open = tracker.openEvent[static_cast<size_t>(at)];
        if (open < 0) continue;
        LimitEvent& event = events_[static_cast<size_t>(open)];
        event.last = n;
        ++event.records;
        const ChannelLimits& limits = *table_[static_cast<size_t>(channel)];
        if (Excess(limits, value) > Excess(limits, event.worst)) event.worst = value;
      }

      const LimitLevel before = tracker.alarm.level();
      const LimitLevel after = tracker.alarm.Take(level);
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
        const ChannelLimits& limits = *table_[static_cast<size_t>(channel)];
        for (int k = event.first; k < n; ++k) {
          const double earlier = records.at(k).Values[tracker.slot];
          if (Excess(limits, earlier) > Excess(limits, event.worst)) event.worst = earlier;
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
  }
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
