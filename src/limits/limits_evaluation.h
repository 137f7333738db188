// Limits applied to the decoded records: each channel's record states, its
// alarm, what it reached over the run, and the alarms that rose.
//
// The evaluation follows the record lists as they grow: Update takes the
// records appended since the last call, so a load, each file of a batch and
// each record of a live session cost only what they added. Records never
// change once stored, so nothing is ever evaluated twice.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "limits/block_levels.h"
#include "limits/channel_limits.h"
#include "limits/limit_alarm.h"

namespace kestavon {

// What one channel's records reached. Indexes are 1-based record indexes of
// the channel's list.
struct ChannelSummary {
  int yellow = 0;      // records in the yellow state
  int red = 0;         // records in the red state
  int first = 0;       // first record that is not green; 0 when none
  int records = 0;     // records evaluated
  double min = 0;      // smallest and largest value; only when records > 0
  double max = 0;
  LimitLevel highestAlarm = LimitLevel::Green;
  LimitLevel alarm = LimitLevel::Green;  // after the latest record

  bool LeftGreen() const { return first != 0; }
};

// The alarm of `channel` changed at record `index` of its list.
struct AlarmChange {
  int channel;
  LimitLevel from;
  LimitLevel to;
  int index;
};

// One rise of a channel's alarm: from the first record of the run that
// raised it to the latest record at least at that level before the alarm
// fell below it.
struct LimitEvent {
  int channel = 0;
  LimitLevel level = LimitLevel::Yellow;
  int first = 0;
  int last = 0;
  int records = 0;     // records from first to last at least at the level
  bool open = true;    // the alarm is still at least at the level
  double worst = 0;    // the value farthest outside the green band
};

class LimitsEvaluation {
 public:
  explicit LimitsEvaluation(const LimitsTable& table = {});

  // Evaluates the records appended to both lists since the last call. The
  // alarm changes they caused are appended to `changes` when it is given,
  // in record order within each list (sensor list first).
  void Update(const TelemetryState& state, std::vector<AlarmChange>* changes = nullptr);

  const LimitsTable& table() const { return table_; }
  bool HasLimits(int channel) const { return IsValidChannel(channel) && table_[static_cast<size_t>(channel)]; }
  // Channel 0..23; a channel without limits has an all-green summary.
  const ChannelSummary& Summary(int channel) const { return summaries_.at(static_cast<size_t>(channel)); }
  // Every rise, oldest first.
  const std::vector<LimitEvent>& Events() const { return events_; }
  // Channels whose alarm now stands at `level`.
  int ChannelsAt(LimitLevel level) const;

 private:
  struct Tracker {
    LevelTest test{ChannelLimits{}};
    LimitAlarm alarm;
    size_t slot = 0;  // in TlmRecord::Values
    // Excess without its optionals: a missing bound is infinitely far.
    double low = 0;
    double high = 0;
    double ExcessOf(double value) const { return ExcessBeyond(low, high, value); }
    // Events_ positions of the channel's open yellow and red events, -1
    // when none, and how far their worst values lie outside (ExcessOf).
    std::array<int, 3> openEvent{-1, -1, -1};
    std::array<double, 3> openExcess{};
  };
  void Evaluate(const TelemetryState& state, RecordListKind list, int from, int to,
                std::vector<AlarmChange>* changes);
  // Records from .. from + length - 1 of the channel's list, whose values
  // are `values`; at most one block.
  void EvaluateChannel(const RecordList& records, int channel, int from, int length, const double* values,
                       std::vector<AlarmChange>* changes);
  // Record `n`, one at a time: its events, then the alarm.
  void TakeRecord(const RecordList& records, int channel, int n, double value, LimitLevel level,
                  LimitAlarm& alarm, ChannelSummary& summary, std::vector<AlarmChange>* changes);
  // The alarm went from `before` to `after` at record `n`: a rise opens an
  // event, a fall ends those above the new level.
  void AlarmChanged(const RecordList& records, int channel, int n, double value, LimitLevel before,
                    LimitLevel after, const LimitAlarm& alarm, ChannelSummary& summary,
                    std::vector<AlarmChange>* changes);
  void Rise(int channel, LimitLevel to, int index, double value);

  LimitsTable table_;
  std::array<ChannelSummary, kChannelCount> summaries_{};
  std::array<Tracker, kChannelCount> trackers_{};
  std::vector<int> sensorChannels_;  // channels with limits, per list
  std::vector<int> powerChannels_;
  std::vector<LimitEvent> events_;
  int sensorDone_ = 0;
  int powerDone_ = 0;
};

}  // namespace kestavon
