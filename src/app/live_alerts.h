// The alerts of a live run: the sender of alerts/alert_sender.h, built from
// the command line, else from the user's kestavon.ini (alerts/command,
// alerts/webhook, alerts/clears; the station from --station, else
// archive/station). What the command and the web hook report is said on
// `err` with the program's name.
#pragma once

#include <chrono>
#include <ostream>

#include "alerts/alert_sender.h"
#include "app/command_line.h"

namespace kestavon {

// The command line's choices, each filled in from kestavon.ini where the
// command line gives none.
AlertSettings ReadAlertSettings(const CommandLine& options);

class LiveAlerts {
 public:
  // How long the end of a run waits for commands and deliveries still due.
  static constexpr std::chrono::milliseconds kFinishGrace{10'000};

  LiveAlerts(const AlertSettings& settings, const TelemetryState& state, std::ostream& err);
  ~LiveAlerts() { Finish(); }

  void AlarmChanged(const AlarmChange& change) { sender_.AlarmChanged(change); }
  // Sends what is gathered, waits up to kFinishGrace for it, and says what
  // could not be sent.
  void Finish() { sender_.Finish(kFinishGrace); }

 private:
  AlertSender sender_;
};

}  // namespace kestavon
