#include "limits/limits_evaluation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "decode/channel_table.h"
#include "limits/block_columns.h"
#include "limits/block_levels.h"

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
  // A load stores its rises as they come. Room for one rise in eight new
  // channel records at once (a noisy load has about one in sixteen) spares
  // the store its doubling copies, and the fresh pages each copy touches;
  // room never written costs no memory. A live session's single records
  // grow it as usual.
  const size_t added = static_cast<size_t>(std::max(0, sensorCount - sensorDone_)) * sensorChannels_.size() +
                       static_cast<size_t>(std::max(0, powerCount - powerDone_)) * powerChannels_.size();
  if (const size_t wanted = events_.size() + added / 8; added >= 1024 && wanted > events_.capacity()) {
    events_.reserve(std::max(wanted, 2 * events_.capacity()));
  }
  if (sensorCount > sensorDone_) Evaluate(state, RecordListKind::Sensor, sensorDone_ + 1, sensorCount, changes);
  if (powerCount > powerDone_) Evaluate(state, RecordListKind::Power, powerDone_ + 1, powerCount, changes);
  sensorDone_ = std::max(sensorDone_, sensorCount);
  powerDone_ = std::max(powerDone_, powerCount);
}

namespace {

// Records evaluated together: a block's values of every channel of a list fit
// in the first-level cache.
constexpr int kBlock = BlockLevels::kCapacity;

// The end of the run of equal levels that starts at `i`: the first index
// after it, at most `length`.
int RunEnd(const int64_t* levels, int i, int length) {
  const int64_t level = levels[i];
  int j = i + 1;
  // Four at a time, one branch for the four.
  while (j + 4 <= length &&
         ((levels[j] ^ level) | (levels[j + 1] ^ level) | (levels[j + 2] ^ level) | (levels[j + 3] ^ level)) == 0) {
    j += 4;
  }
  while (j < length && levels[j] == level) ++j;
  return j;
}

}  // namespace

void LimitsEvaluation::Evaluate(const TelemetryState& state, RecordListKind list, int from, int to,
                                std::vector<AlarmChange>* changes) {
  const std::vector<int>& channels = list == RecordListKind::Sensor ? sensorChannels_ : powerChannels_;
  if (channels.empty()) return;
  const RecordList& records = list == RecordListKind::Sensor ? state.SensorRecs : state.PowerRecs;
  std::vector<size_t> slots;
  for (const int channel : channels) slots.push_back(trackers_[static_cast<size_t>(channel)].slot);
  // Block by block: the block's records are read once into a column per
  // channel, then each channel's values are evaluated side by side.
  BlockColumns columns(slots);
  for (int first = from; first <= to; first += kBlock) {
    const int length = std::min(to - first + 1, kBlock);
    columns.Gather(records, first, length);
    const size_t changesBefore = changes != nullptr ? changes->size() : 0;
    for (size_t c = 0; c < channels.size(); ++c) {
      EvaluateChannel(records, channels[c], first, length, columns.Column(c), changes);
    }
    if (changes != nullptr && changes->size() - changesBefore > 1) {
      std::stable_sort(changes->begin() + static_cast<long>(changesBefore), changes->end(),
                       [](const AlarmChange& a, const AlarmChange& b) { return a.index < b.index; });
    }
  }
}

// Inline: on a noisy channel most records are walked one by one, and most of
// them change nothing but the events and the runs.
inline void LimitsEvaluation::TakeRecord(const RecordList& records, int channel, int n, double value,
                                         LimitLevel level, LimitAlarm& alarm, ChannelSummary& summary,
                                         std::vector<AlarmChange>* changes) {
  Tracker& tracker = trackers_[static_cast<size_t>(channel)];
  // Open events go on with every record at least at their level.
  for (int at = static_cast<int>(level); at >= 1; --at) {
    const int open = tracker.openEvent[static_cast<size_t>(at)];
    if (open < 0) continue;
    LimitEvent& event = events_[static_cast<size_t>(open)];
    event.last = n;
    ++event.records;
    if (const double excess = tracker.ExcessOf(value); excess > tracker.openExcess[static_cast<size_t>(at)]) {
      event.worst = value;
      tracker.openExcess[static_cast<size_t>(at)] = excess;
    }
  }
  const LimitLevel before = alarm.level();
  const LimitLevel after = alarm.Take(level);
  if (after != before) AlarmChanged(records, channel, n, value, before, after, alarm, summary, changes);
}

void LimitsEvaluation::AlarmChanged(const RecordList& records, int channel, int n, double value, LimitLevel before,
                                    LimitLevel after, const LimitAlarm& alarm, ChannelSummary& summary,
                                    std::vector<AlarmChange>* changes) {
  Tracker& tracker = trackers_[static_cast<size_t>(channel)];
  summary.alarm = after;
  summary.highestAlarm = std::max(summary.highestAlarm, after);
  if (after > before) {
    Rise(channel, after, n, value);
    // The run that raised the alarm, up to this record.
    LimitEvent& event = events_.back();
    event.first = std::max(1, n - alarm.persistence() + 1);
    event.records = n - event.first + 1;
    double& worstExcess = tracker.openExcess[static_cast<size_t>(after)];
    worstExcess = tracker.ExcessOf(value);
    for (int k = event.first; k < n; ++k) {
      const double earlier = records.at(k).Values[tracker.slot];
      if (const double excess = tracker.ExcessOf(earlier); excess > worstExcess) {
        event.worst = earlier;
        worstExcess = excess;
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

void LimitsEvaluation::EvaluateChannel(const RecordList& records, int channel, int from, int length,
                                       const double* values, std::vector<AlarmChange>* changes) {
  Tracker& tracker = trackers_[static_cast<size_t>(channel)];
  ChannelSummary summary = summaries_[static_cast<size_t>(channel)];
  // First the states, counts and extremes of the block, all values side by
  // side; then the alarm and the events, which only the states drive.
  BlockLevels block;
  block.min = summary.records == 0 ? values[0] : summary.min;
  block.max = summary.records == 0 ? values[0] : summary.max;
  ScanBlock(tracker.test, values, length, block);
  const int yellow = block.yellow;
  const int red = block.red;
  const int64_t* levels = block.levels.data();
  summary.min = block.min;
  summary.max = block.max;
  summary.yellow += yellow;
  summary.red += red;
  summary.records += length;
  if (summary.first == 0 && yellow + red > 0) {
    const int64_t* firstOut = std::find_if(levels, levels + length, [](int64_t l) { return l != 0; });
    summary.first = from + static_cast<int>(firstOut - levels);
  }

  // The alarm record by record while it differs from the record's state.
  // Once it stands at the state of a run of equal states (at the latest
  // after PERSISTENCE records of the run), the rest of the run keeps it
  // there and only lengthens the open events: taken at once.
  LimitAlarm alarm = tracker.alarm;
  const bool oneRun = yellow == length || red == length || yellow + red == 0;
  for (int i = 0; i < length;) {
    const LimitLevel level = static_cast<LimitLevel>(levels[i]);
    if (alarm.level() != level) {
      TakeRecord(records, channel, from + i, values[i], level, alarm, summary, changes);
      ++i;
      continue;
    }
    const int end = oneRun ? length : RunEnd(levels, i, length);
    alarm.TakeAtLevel(level, end - i);
    bool anyOpen = false;
    for (int at = 1; at <= static_cast<int>(level); ++at) anyOpen |= tracker.openEvent[static_cast<size_t>(at)] >= 0;
    if (anyOpen) {
      // The run's value farthest out, the first of equals, as the events
      // would take it record by record.
      const Farthest farthest = FarthestOut(tracker.low, tracker.high, values + i, end - i);
      const double worst = values[i + farthest.index];
      const double worstExcess = farthest.excess;
      for (int at = 1; at <= static_cast<int>(level); ++at) {
        const int open = tracker.openEvent[static_cast<size_t>(at)];
        if (open < 0) continue;
        LimitEvent& event = events_[static_cast<size_t>(open)];
        event.last = from + end - 1;
        event.records += end - i;
        if (double& eventExcess = tracker.openExcess[static_cast<size_t>(at)]; worstExcess > eventExcess) {
          event.worst = worst;
          eventExcess = worstExcess;
        }
      }
    }
    i = end;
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
