#include "app/live_alerts.h"

#include <QSettings>
#include <QUrl>

#include "app/terminal_text.h"

namespace kestavon {
namespace {

std::optional<std::string> Setting(QSettings& settings, const char* key) {
  const QString value = settings.value(QLatin1String(key)).toString().trimmed();
  if (value.isEmpty()) return std::nullopt;
  return value.toStdString();
}

}  // namespace

AlertSettings ReadAlertSettings(const CommandLine& options) {
  // The window's own settings file: $XDG_CONFIG_HOME/kestavon/kestavon.ini.
  QSettings user(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestavon"), QStringLiteral("kestavon"));
  AlertSettings settings;
  settings.command = options.alertCommand ? options.alertCommand : Setting(user, "alerts/command");
  settings.webhook = options.alertWebhook ? options.alertWebhook : Setting(user, "alerts/webhook");
  settings.clears = options.alertClears || user.value(QStringLiteral("alerts/clears"), false).toBool();
  settings.station = options.stationName ? *options.stationName : Setting(user, "archive/station").value_or("");
  return settings;
}

LiveAlerts::LiveAlerts(const AlertSettings& settings, const TelemetryState& state, std::ostream& err)
    : settings_(settings), state_(state), err_(err), gate_(settings.clears) {
  if (settings_.command) command_ = std::make_unique<AlertCommand>(*settings_.command);
  if (settings_.webhook) {
    webhook_ = std::make_unique<AlertWebhook>(QUrl(QString::fromStdString(*settings_.webhook)));
    webhook_->say = [this](const QString& message) { err_ << "kestavon: " << TerminalText(message.toStdString()) << "\n"; };
  }
  // Gathered alerts go out as their windows end; the command's reports are
  // said from this thread.
  QObject::connect(&tick_, &QTimer::timeout, [this] {
    for (const Alert& alert : gate_.Due(AlertGate::Clock::now())) Send(alert);
    SayMessages();
  });
  tick_.start(1000);
}

LiveAlerts::~LiveAlerts() { Finish(); }

void LiveAlerts::AlarmChanged(const AlarmChange& change) {
  if (finished_) return;
  if (std::optional<Alert> alert = gate_.Offer(AlertOf(state_, change, settings_.station), AlertGate::Clock::now())) {
    Send(*alert);
  }
}

void LiveAlerts::Send(const Alert& alert) {
  if (command_) command_->Put(alert);
  if (webhook_) webhook_->Post(alert);
}

void LiveAlerts::SayMessages() {
  if (!command_) return;
  for (const std::string& message : command_->TakeMessages()) err_ << "kestavon: " << TerminalText(message) << "\n";
}

void LiveAlerts::Finish() {
  if (finished_) return;
  finished_ = true;
  tick_.stop();
  for (const Alert& alert : gate_.Flush()) Send(alert);
  const auto started = std::chrono::steady_clock::now();
  if (webhook_) webhook_->Finish(kFinishGrace);
  if (command_) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    command_->Finish(std::max(std::chrono::milliseconds(0), kFinishGrace - spent));
  }
  SayMessages();
}

}  // namespace kestavon
