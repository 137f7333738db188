// The alerts of a live run: each limit alarm change goes through the
// channel's gate (alert_gate.h) to the user's command and web hook. Built
// from the command line, else from the user's kestavon.ini (alerts/command,
// alerts/webhook, alerts/clears; the station from --station, else
// archive/station). Runs on the event loop's thread; the command runs on
// the runner's own thread and the web hook in the event loop, so neither
// ever holds up decoding. What they report is said on `err` with the
// program's name, from this thread only.
#pragma once

#include <QTimer>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "alerts/alert_command.h"
#include "alerts/alert_gate.h"
#include "alerts/alert_webhook.h"
#include "app/command_line.h"

namespace kestavon {

struct AlertSettings {
  std::optional<std::string> command;
  std::optional<std::string> webhook;
  bool clears = false;
  std::string station;

  bool Any() const { return command || webhook; }
};

// The command line's choices, each filled in from kestavon.ini where the
// command line gives none.
AlertSettings ReadAlertSettings(const CommandLine& options);

class LiveAlerts {
 public:
  // How long the end of a run waits for commands and deliveries still due.
  static constexpr std::chrono::milliseconds kFinishGrace{10'000};

  LiveAlerts(const AlertSettings& settings, const TelemetryState& state, std::ostream& err);
  ~LiveAlerts();

  void AlarmChanged(const AlarmChange& change);
  // Sends what is gathered, waits up to kFinishGrace for it, and says what
  // could not be sent.
  void Finish();

 private:
  void Send(const Alert& alert);
  void SayMessages();

  AlertSettings settings_;
  const TelemetryState& state_;
  std::ostream& err_;
  AlertGate gate_;
  std::unique_ptr<AlertCommand> command_;
  std::unique_ptr<AlertWebhook> webhook_;
  QTimer tick_;
  bool finished_ = false;
};

}  // namespace kestavon
