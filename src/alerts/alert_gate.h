// How often one channel's alarm reaches people. A change that is wanted (a
// rise; every change when clears are asked for) goes out at once when the
// channel has sent nothing for the gathering window (5 minutes): the first
// rise always does. Changes within the window after an alert are gathered:
// when the window ends, one alert describes the latest of them with "… and
// N more changes" for the others, and the window starts again. A flapping
// sensor so sends one alert every 5 minutes at most, and its last state is
// never left untold. Gathered changes go out only when one of them was
// wanted. Time is given by the caller, so tests need no clock.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "alerts/alert.h"

namespace kestavon {

class AlertGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kGatherWindow{5 * 60 * 1000};

  explicit AlertGate(bool clears, std::chrono::milliseconds window = kGatherWindow)
      : clears_(clears), window_(window) {}

  // An alarm change at `now`: the alert to send at once, or nothing when it
  // is gathered or not wanted.
  std::optional<Alert> Offer(const Alert& alert, Clock::time_point now);
  // The gathered alerts whose window has ended by `now`.
  std::vector<Alert> Due(Clock::time_point now);
  // Every gathered alert that is to go out, at once (the run ends).
  std::vector<Alert> Flush();

 private:
  struct ChannelGate {
    std::optional<Clock::time_point> lastSent;
    std::optional<Alert> latest;  // the newest change gathered
    int gathered = 0;
    bool wanted = false;          // a wanted change is among them
  };
  bool Wanted(const Alert& alert) const { return alert.level > alert.from || clears_; }
  std::optional<Alert> TakeGathered(ChannelGate& gate);

  bool clears_;
  std::chrono::milliseconds window_;
  std::array<ChannelGate, kChannelCount> channels_{};
};

}  // namespace kestavon
