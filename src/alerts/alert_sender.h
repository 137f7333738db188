// Alerts as a run sends them: each limit alarm change goes through the
// channel's gate (alert_gate.h) to the user's command and web hook. Used by
// `kestavon --connect` and by the window's live connection alike. Runs on
// the event loop's thread; the command runs on the runner's own thread and
// the web hook in the event loop, so neither ever holds up decoding or the
// window. What they report goes to `say`, from this thread only.
#pragma once

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "alerts/alert_command.h"
#include "alerts/alert_gate.h"
#include "alerts/alert_webhook.h"

namespace kestavon {

struct AlertSettings {
  std::optional<std::string> command;
  std::optional<std::string> webhook;
  bool clears = false;
  std::string station;

  bool Any() const { return command || webhook; }
};

// The user's kestavon.ini ($XDG_CONFIG_HOME/kestavon/kestavon.ini):
// alerts/command, alerts/webhook (each trimmed; empty is none),
// alerts/clears and archive/station.
AlertSettings ReadUserAlertSettings();

// Whether `url` can take the web hook's posts: http:// or https:// with a host.
bool IsWebhookUrl(const std::string& url);

class AlertSender {
 public:
  // One line said, without the program's name; `problem` when something
  // could not be sent (a command that failed, ran too long or could not
  // start; a web hook that gave up), false for a command's clean exit.
  using Say = std::function<void(const std::string& message, bool problem)>;

  AlertSender(const AlertSettings& settings, const TelemetryState& state, Say say);
  ~AlertSender();
  AlertSender(const AlertSender&) = delete;
  AlertSender& operator=(const AlertSender&) = delete;

  void AlarmChanged(const AlarmChange& change);
  // Sends what is gathered, waits up to `grace` for it, and says what could
  // not be sent. Changes after it are dropped.
  void Finish(std::chrono::milliseconds grace);

 private:
  void Send(const Alert& alert);
  void SayMessages();

  AlertSettings settings_;
  const TelemetryState& state_;
  Say say_;
  AlertGate gate_;
  std::unique_ptr<AlertCommand> command_;
  std::unique_ptr<AlertWebhook> webhook_;
  QTimer tick_;
  bool finished_ = false;
};

}  // namespace kestavon
