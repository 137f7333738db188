// A channel's alarm: the level its records have held for PERSISTENCE
// records in a row. It starts green, rises to yellow (or red) once that many
// records in a row are at least yellow (or red), and falls back only once
// that many records in a row are below its level; it then takes the level
// the latest records support (yellow after a red alarm when they were all at
// least yellow, else green).
#pragma once

#include "limits/channel_limits.h"

namespace kestavon {

class LimitAlarm {
 public:
  LimitAlarm() = default;
  explicit LimitAlarm(int persistence) : persistence_(persistence < 1 ? 1 : persistence) {}

  // Takes the level of the next record; returns the alarm after it.
  LimitLevel Take(LimitLevel record) {
    const bool red = record == LimitLevel::Red;
    const bool yellow = record != LimitLevel::Green;
    redRun_ = red ? redRun_ + 1 : 0;
    yellowRun_ = yellow ? yellowRun_ + 1 : 0;
    greenRun_ = yellow ? 0 : greenRun_ + 1;
    notRedRun_ = red ? 0 : notRedRun_ + 1;
    const LimitLevel supported = redRun_ >= persistence_      ? LimitLevel::Red
                                 : yellowRun_ >= persistence_ ? LimitLevel::Yellow
                                                              : LimitLevel::Green;
    const int belowRun = alarm_ == LimitLevel::Red ? notRedRun_ : greenRun_;
    if (supported > alarm_ || (alarm_ != LimitLevel::Green && belowRun >= persistence_)) alarm_ = supported;
    return alarm_;
  }

  // Takes `count` records at the alarm's own level: Take(record) so many
  // times, at once. Records at the alarm's level never move it: they support
  // no higher level and are not below it.
  void TakeAtLevel(LimitLevel record, int count) {
    const bool red = record == LimitLevel::Red;
    const bool yellow = record != LimitLevel::Green;
    redRun_ = red ? redRun_ + count : 0;
    yellowRun_ = yellow ? yellowRun_ + count : 0;
    greenRun_ = yellow ? 0 : greenRun_ + count;
    notRedRun_ = red ? 0 : notRedRun_ + count;
  }

  int persistence() const { return persistence_; }

  LimitLevel level() const { return alarm_; }

 private:
  int persistence_ = 1;
  LimitLevel alarm_ = LimitLevel::Green;
  // Records in a row, up to the latest, that were red, at least yellow,
  // green, and not red.
  int redRun_ = 0;
  int yellowRun_ = 0;
  int greenRun_ = 0;
  int notRedRun_ = 0;
};

}  // namespace kestavon
