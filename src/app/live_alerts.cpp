/*
 * Merges the alert choices of the command line over kestavon.ini and wraps the alert sender, so
 * that its reports reach `err`.
 */
#include "app/live_alerts.h"

#include "app/terminal_text.h"

namespace kestavon {

AlertSettings ReadAlertSettings(const CommandLine& options) {
  AlertSettings settings = ReadUserAlertSettings();
  if (options.alertCommand) settings.command = options.alertCommand;
  if (options.alertWebhook) settings.webhook = options.alertWebhook;
  // The flag can only turn clears on; without it, the file's setting stays.
  settings.clears = settings.clears || options.alertClears;
  if (options.stationName) settings.station = *options.stationName;
  return settings;
}

LiveAlerts::LiveAlerts(const AlertSettings& settings, const TelemetryState& state, std::ostream& err)
    : sender_(settings, state, [&err](const std::string& message, bool) {
        err << "kestavon: " << TerminalText(message) << "\n";
      }) {}

}  // namespace kestavon
