/*
 * Sets up forwarding for a live run. It checks that the archive keeps an outbox and that the URL
 * has a host, makes the outbox follow new frames for that server, and then builds and starts a
 * Forwarder that sends from the outbox. Each failure before the forwarder exists is said on `err`
 * and gives nullptr.
 */
#include "app/live_forwarding.h"

#include <QUrl>

#include "kestavon_version.h"
#include "app/station_details.h"
#include "app/terminal_text.h"
#include "app/test_hooks.h"
#include "archive/archive_outbox.h"

namespace kestavon {

std::unique_ptr<LiveForwarding> LiveForwarding::Start(const CommandLine& options, archive::ArchiveStore& store,
                                                      std::ostream& err) {
  archive::ArchiveOutbox* outbox = store.Outbox();
  if (outbox == nullptr) {
    err << "kestavon: this archive keeps no outbox; nothing is forwarded\n";
    return nullptr;
  }
  const QUrl server(QString::fromStdString(options.forwardTo.value_or("")), QUrl::StrictMode);
  if (!server.isValid() || server.host().isEmpty()) {
    err << "kestavon: --forward " << TerminalText(options.forwardTo.value_or("")) << " is no http:// or https:// URL\n";
    return nullptr;
  }
  // Following must start before the first frame is recorded, so that each frame enters the outbox
  // in the transaction that adds it.
  if (const archive::Status status = outbox->FollowAdds(server.toString().toStdString()); !status.ok()) {
    err << "kestavon: " << TerminalText(status.error) << "\n";
    return nullptr;
  }
  auto forwarding = std::unique_ptr<LiveForwarding>(new LiveForwarding);
  forward::Forwarder::Options forwardingOptions;
  forwardingOptions.follow = true;
  const TestHooks hooks = TestHooksFromEnvironment();
  // Test hooks from the environment may shorten the request timeout and make the back-off linear:
  // with a step s, the waits are s, 2s and 3s after one, two and three failures.
  if (hooks.forwardTimeout) forwardingOptions.requestTimeoutMs = static_cast<int>(hooks.forwardTimeout->count());
  if (const auto step = hooks.forwardBackOffStep) {
    forwardingOptions.backOff = [step = *step](int failures) { return step * failures; };
  }
  forwarding->forwarder_ = std::make_unique<forward::Forwarder>(
      *outbox, server, ReadStationDetails(options.callsign, options.latitude, options.longitude, options.norad),
      kProgramVersion, forwardingOptions);
  // Finished comes only when nothing can be sent: the details are missing,
  // or the outbox failed. The recording goes on either way.
  QObject::connect(forwarding->forwarder_.get(), &forward::Forwarder::Finished, [&err](const QString& why) {
    const std::string text = why.toStdString();
    const std::string prefix = "nothing is forwarded: ";
    // A reason that starts with "nothing is forwarded: " is reworded by NothingForwardedText from
    // the rest of the text; any other reason becomes "forwarding stopped: …". The lambda holds
    // `err` by reference.
    err << "kestavon: "
        << TerminalText(text.rfind(prefix, 0) == 0 ? NothingForwardedText(text.substr(prefix.size()))
                                                  : "forwarding stopped: " + text)
        << "; the frames recorded wait in the archive's outbox\n";
  });
  forwarding->forwarder_->Start();
  return forwarding;
}

}  // namespace kestavon
