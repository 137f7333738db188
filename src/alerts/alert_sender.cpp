/*
 * Joins the gate, the command runner and the web hook for one run, and reads their settings from
 * the user's INI file. Each alarm change is turned into an Alert and offered to the gate. Whatever
 * the gate lets through goes to every configured target. A one-second timer asks the gate for due
 * alerts and passes the command's messages to `say`. Finish drains the gate and splits one grace
 * period between the web hook and then the command.
 */
#include "alerts/alert_sender.h"

#include <QSettings>
#include <QUrl>
#include <algorithm>

namespace kestavon {
namespace {

std::optional<std::string> Setting(QSettings& settings, const char* key) {
  const QString value = settings.value(QLatin1String(key)).toString().trimmed();
  // Whitespace alone counts as unset, like a missing key.
  if (value.isEmpty()) return std::nullopt;
  return value.toStdString();
}

}  // namespace

AlertSettings ReadUserAlertSettings() {
  QSettings user(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestavon"), QStringLiteral("kestavon"));
  AlertSettings settings;
  settings.command = Setting(user, "alerts/command");
  settings.webhook = Setting(user, "alerts/webhook");
  settings.clears = user.value(QStringLiteral("alerts/clears"), false).toBool();
  settings.station = Setting(user, "archive/station").value_or("");
  return settings;
}

bool IsWebhookUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  return parsed.isValid() && (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https")) &&
         !parsed.host().isEmpty();
}

AlertSender::AlertSender(const AlertSettings& settings, const TelemetryState& state, Say say)
    : settings_(settings), state_(state), say_(std::move(say)), gate_(settings.clears) {
  // A target is built only when its setting is present, so Send and SayMessages skip any that is
  // null.
  if (settings_.command) command_ = std::make_unique<AlertCommand>(*settings_.command);
  if (settings_.webhook) {
    webhook_ = std::make_unique<AlertWebhook>(QUrl(QString::fromStdString(*settings_.webhook)));
    // The web hook says only what it gave up.
    webhook_->say = [this](const QString& message) {
      if (say_) say_(message.toStdString(), true);
    };
  }
  // Gathered alerts go out as their windows end; the command's reports are
  // said from this thread.
  QObject::connect(&tick_, &QTimer::timeout, [this] {
    for (const Alert& alert : gate_.Due(AlertGate::Clock::now())) Send(alert);
    SayMessages();
  });
  tick_.start(1000);
}

// A grace of zero gives the web hook and the command no time to wait. Anything still pending is
// reported at once.
AlertSender::~AlertSender() { Finish(std::chrono::milliseconds(0)); }

void AlertSender::AlarmChanged(const AlarmChange& change) {
  // After Finish the gate has been flushed and the targets finished, so new changes are dropped.
  if (finished_) return;
  if (std::optional<Alert> alert = gate_.Offer(AlertOf(state_, change, settings_.station), AlertGate::Clock::now())) {
    Send(*alert);
  }
}

void AlertSender::Send(const Alert& alert) {
  if (command_) command_->Put(alert);
  if (webhook_) webhook_->Post(alert);
}

void AlertSender::SayMessages() {
  if (!command_) return;
  for (const std::string& message : command_->TakeMessages()) {
    // A clean exit is reported with problem false and every other message with true.
    if (say_) say_(message, !AlertCommand::IsCleanExit(message));
  }
}

void AlertSender::Finish(std::chrono::milliseconds grace) {
  // The destructor calls Finish too, so a second call does nothing.
  if (finished_) return;
  finished_ = true;
  tick_.stop();
  // The gate is flushed before the targets finish, so gathered alerts still get their share of the
  // grace.
  for (const Alert& alert : gate_.Flush()) Send(alert);
  const auto started = std::chrono::steady_clock::now();
  if (webhook_) webhook_->Finish(grace);
  if (command_) {
    // The web hook's time comes out of the command's share. With a grace of 5000 ms and 3200 ms
    // spent, the command gets 1800 ms. If 6000 ms were spent, std::max makes it 0.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    command_->Finish(std::max(std::chrono::milliseconds(0), grace - spent));
  }
  SayMessages();
}

}  // namespace kestavon
