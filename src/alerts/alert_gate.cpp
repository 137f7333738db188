/*
 * Decides for each channel, from times the caller gives, whether an alarm change goes out now, is
 * gathered, or is dropped. Offer sends at once when the channel's window is closed and gathers
 * otherwise. Due turns each gathered set whose window has closed into one alert, and Flush does so
 * whatever the time. Both go through TakeGathered, which builds that alert and empties the gate.
 */
#include "alerts/alert_gate.h"

namespace kestavon {

std::optional<Alert> AlertGate::Offer(const Alert& alert, Clock::time_point now) {
  if (!IsValidChannel(alert.channel)) return std::nullopt;
  ChannelGate& gate = channels_[static_cast<size_t>(alert.channel)];
  const bool windowOpen = gate.lastSent && now - *gate.lastSent < window_;
  if (!windowOpen) {
    // Changes gathered in a window that ended before Due() was asked go out
    // with this one, which is newer.
    const bool wanted = Wanted(alert) || gate.wanted;
    // Example: a send at 0 min, two changes gathered by 3 min, then this offer at 7 min with no
    // Due between: moreChanges is 2, because this alert is not one of the gathered.
    const int before = gate.latest && gate.wanted ? gate.gathered : 0;
    gate.latest.reset();
    gate.gathered = 0;
    gate.wanted = false;
    if (!wanted) return std::nullopt;
    gate.lastSent = now;
    Alert sent = alert;
    sent.moreChanges = before;
    return sent;
  }
  gate.latest = alert;
  ++gate.gathered;
  gate.wanted = gate.wanted || Wanted(alert);
  return std::nullopt;
}

std::optional<Alert> AlertGate::TakeGathered(ChannelGate& gate) {
  std::optional<Alert> alert;
  if (gate.latest && gate.wanted) {
    alert = gate.latest;
    // gathered counts latest itself, so 3 gathered changes give 2 more.
    alert->moreChanges = gate.gathered - 1;
  }
  gate.latest.reset();
  gate.gathered = 0;
  gate.wanted = false;
  return alert;
}

std::vector<Alert> AlertGate::Due(Clock::time_point now) {
  std::vector<Alert> due;
  for (ChannelGate& gate : channels_) {
    // A gate that gathered only unwanted changes is emptied here without touching lastSent, so its
    // window keeps running from the last real send.
    if (!gate.latest || !gate.lastSent || now - *gate.lastSent < window_) continue;
    if (std::optional<Alert> alert = TakeGathered(gate)) {
      gate.lastSent = now;
      due.push_back(std::move(*alert));
    }
  }
  return due;
}

std::vector<Alert> AlertGate::Flush() {
  std::vector<Alert> rest;
  for (ChannelGate& gate : channels_) {
    if (std::optional<Alert> alert = TakeGathered(gate)) rest.push_back(std::move(*alert));
  }
  return rest;
}

}  // namespace kestavon
