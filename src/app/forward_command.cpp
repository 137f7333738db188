/*
 * Sends an archive's frames to a SiDS server, prints the requests that would go, or reports
 * per-server outbox counts. RunForward checks the server address and the station details, then
 * branches: --status goes to ShowStatus and --dry-run to DryRun, and both open the archive only
 * for reading. Otherwise it opens the archive for adding and enters the range's frames into the
 * outbox for this server. It then runs a forward::Forwarder on the Qt event loop until Finished
 * fires or a stop is asked for. RangeAsked turns --from, --until and --pass into one FrameRange
 * for both the dry run and the real run. stopAsked is set by the SIGINT and SIGTERM handlers and
 * polled by a 100 ms timer and by the archive's giveUp hook.
 */
#include "app/forward_command.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>

#include "kestavon_version.h"
#include "app/archive_command.h"
#include "app/station_details.h"
#include "app/terminal_text.h"
#include "app/test_hooks.h"
#include "archive/archive_outbox.h"
#include "archive/archive_queries.h"
#include "archive/archive_time.h"
#include "archive_open/open_archive.h"
#include "forward/forwarder.h"

namespace kestavon {
namespace {

// Every message on err starts with this, so lines can be told apart from the forwarder's requests
// on standard output.
constexpr char kPrefix[] = "kestavon forward: ";

// The signal handler does nothing but set this flag; the event loop notices it through the watch
// timer in RunForward and acts there.
std::atomic<bool> stopAsked{false};
void OnStopSignal(int) { stopAsked = true; }

// The server's name as the outbox keeps it: the address as Qt writes it,
// which is what the forwarder names it by.
std::string ServerKey(const QUrl& url) { return url.toString().toStdString(); }

// The same order as the final line the usage text promises: delivered, refused, waiting.
std::string CountsText(const archive::OutboxCounts& counts) {
  return "delivered " + std::to_string(counts.delivered) + ", refused " + std::to_string(counts.refused) +
         ", waiting " + std::to_string(counts.waiting);
}

// Rounds milliseconds down to the second that holds them, because C++ division truncates toward
// zero: -1500 ms gives -1500/1000 = -1 and a remainder of -500, so 1 is taken off and the result
// is second -2. Empty when there is no time.
std::string WhenText(std::optional<int64_t> utcMs) {
  return utcMs ? archive::IsoUtc(*utcMs / 1000 - (*utcMs % 1000 < 0 ? 1 : 0)) : std::string();
}

// The frames of the range and the pass asked for; false (and said) when the
// archive has no such pass.
bool RangeAsked(const ForwardOptions& options, archive::ArchiveStore& store, archive::FrameRange& range,
                const std::string& path, std::ostream& err) {
  // Without --pass the range is just --from and --until; either may be absent, leaving that side
  // open.
  range.from = options.from;
  range.to = options.until;
  if (!options.pass) return true;
  std::vector<archive::PassSpan> spans;
  if (const archive::Status status = archive::FindPassSpans(store, archive::kDefaultPassGapSeconds, spans);
      !status.ok()) {
    err << kPrefix << TerminalText(status.error) << "\n";
    return false;
  }
  // Passes are numbered from 1, and the parser already refuses anything below 1, so only the upper
  // bound is checked: with 3 spans, --pass 4 says "(it holds 3 passes)".
  if (*options.pass > static_cast<int>(spans.size())) {
    err << kPrefix << TerminalText(path) << " holds no pass " << *options.pass << " (it holds " << spans.size()
        << (spans.size() == 1 ? " pass" : " passes") << ")\n";
    return false;
  }
  const archive::PassSpan& pass = spans[static_cast<size_t>(*options.pass - 1)];
  // Intersects the pass with any given bounds: a pass from 100 to 200 with --from 150 gives
  // 150..200, and an absent bound takes the pass's own edge.
  range.from = std::max(pass.start, range.from.value_or(pass.start));
  range.to = std::min(pass.end, range.to.value_or(pass.end));
  return true;
}

// Reads counts only, never changes the outbox. It covers the single --to server when one is given,
// else every server the outbox has a record of.
int ShowStatus(const ForwardOptions& options, const std::string& path, std::ostream& out, std::ostream& err) {
  std::unique_ptr<archive::ArchiveStore> store;
  if (const archive::Status status = archive::OpenArchive(path, archive::OpenMode::Reading, store);
      !status.ok()) {
    err << kPrefix << TerminalText(status.error) << "\n";
    return 1;
  }
  archive::ArchiveOutbox& outbox = *store->Outbox();
  std::vector<std::string> servers;
  if (options.server) {
    // The --to text goes through QUrl, so it is spelled the way the stored keys are and matches
    // them.
    servers.push_back(ServerKey(QUrl(QString::fromStdString(*options.server))));
  } else if (const archive::Status status = outbox.Servers(servers); !status.ok()) {
    err << kPrefix << TerminalText(status.error) << "\n";
    return 1;
  }
  // In JSON mode the entries are gathered into one array that is printed once, so zero servers
  // print "[]" rather than nothing.
  nlohmann::json all = nlohmann::json::array();
  for (const std::string& server : servers) {
    archive::OutboxCounts counts;
    if (const archive::Status status = outbox.Counts(server, counts); !status.ok()) {
      err << kPrefix << TerminalText(status.error) << "\n";
      return 1;
    }
    if (options.json) {
      nlohmann::json entry = {{"server", server},
                              {"delivered", counts.delivered},
                              {"waiting", counts.waiting},
                              {"refused", counts.refused},
                              {"oldest_waiting", nullptr},
                              {"last_error", counts.lastError}};
      if (counts.oldestWaitingRxUtcMs) entry["oldest_waiting"] = WhenText(counts.oldestWaitingRxUtcMs);
      all.push_back(std::move(entry));
      continue;
    }
    out << TerminalText(server) << ": delivered " << counts.delivered << ", waiting " << counts.waiting
        << ", refused " << counts.refused;
    if (counts.oldestWaitingRxUtcMs) out << ", oldest waiting " << WhenText(counts.oldestWaitingRxUtcMs);
    if (!counts.lastError.empty()) out << ", last error: " << TerminalText(counts.lastError);
    out << "\n";
  }
  if (options.json) {
    // The replace handler puts a replacement character in for invalid UTF-8 instead of throwing
    // while dumping.
    out << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else if (servers.empty()) {
    out << "nothing was ever forwarded from " << TerminalText(path) << "\n";
  }
  out.flush();
  // Any failed write to out along the way turns the result into 1.
  return out ? 0 : 1;
}

// Prints the requests for the frames of the range, as they would go.
int DryRun(const ForwardOptions& options, const std::string& path, const QUrl& server,
           const forward::StationDetails& station, std::ostream& out, std::ostream& err) {
  std::unique_ptr<archive::ArchiveStore> store;
  if (const archive::Status status = archive::OpenArchive(path, archive::OpenMode::Reading, store);
      !status.ok()) {
    err << kPrefix << TerminalText(status.error) << "\n";
    return 1;
  }
  archive::FrameRange range;
  if (!RangeAsked(options, *store, range, path, err)) return 1;
  const std::string target = ServerKey(server);
  long long requests = 0;
  long long unsendable = 0;
  const archive::Status scanned = store->Scan(range, [&](const archive::StoredFrame& frame) {
    // A frame without a receive time cannot be made into a request. It is counted, and returning
    // true goes on with the scan.
    if (!frame.rxUtc) {
      ++unsendable;
      return true;
    }
    out << "POST " << target << "\nContent-Type: application/x-www-form-urlencoded\n\n"
        << forward::SidsFormBody(station, frame.bytes, *frame.rxUtc * 1000, kProgramVersion) << "\n\n";
    ++requests;
    // Returning false ends the scan as soon as standard output fails; the flush check below
    // reports it.
    return static_cast<bool>(out);
  });
  if (!scanned.ok()) {
    err << kPrefix << TerminalText(scanned.error) << "\n";
    return 1;
  }
  out.flush();
  if (!out) {
    err << kPrefix << "standard output could not be written\n";
    return 1;
  }
  // The summary goes to err so that out holds nothing but the requests.
  err << kPrefix << requests << (requests == 1 ? " request" : " requests") << " printed, nothing sent";
  if (unsendable > 0) err << "; " << unsendable << " without a valid receive time would not be forwarded";
  err << "\n";
  return 0;
}

}  // namespace

int RunForward(const ForwardOptions& options, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  const std::string path = options.archive.value_or(DefaultArchivePath());
  // --status is handled before the URL check because --to is optional with it; in every other case
  // the parser has made sure --to is set.
  if (options.status) return ShowStatus(options, path, out, err);

  const QUrl server(QString::fromStdString(*options.server), QUrl::StrictMode);
  // Only http or https with a host gets through. The exit code 2 matches usage errors.
  if (!server.isValid() || server.host().isEmpty() ||
      (server.scheme() != QLatin1String("http") && server.scheme() != QLatin1String("https"))) {
    err << kPrefix << TerminalText(*options.server) << " is no http:// or https:// address\n";
    return 2;
  }
  const forward::StationDetails station =
      ReadStationDetails(options.callsign, options.latitude, options.longitude, options.norad);
  // Checked before the archive is opened, so nothing is entered into the outbox when no request
  // could be sent.
  if (const auto why = forward::WhyNotSendable(station)) {
    err << kPrefix << TerminalText(NothingForwardedText(*why)) << "\n";
    return 1;
  }
  if (options.dryRun) return DryRun(options, path, server, station, out, err);

  archive::WaitHooks hooks;
  hooks.waiting = [&err] { err << kPrefix << "waiting for another program that writes to the archive\n"; };
  hooks.giveUp = [] { return stopAsked.load(); };
  std::unique_ptr<archive::ArchiveStore> store;
  if (const archive::Status status = archive::OpenArchive(path, archive::OpenMode::Adding, store, hooks);
      !status.ok()) {
    err << kPrefix << TerminalText(status.error) << "\n";
    return 1;
  }
  archive::FrameRange range;
  if (!RangeAsked(options, *store, range, path, err)) return 1;
  archive::ArchiveOutbox& outbox = *store->Outbox();
  const std::string key = ServerKey(server);
  long long entered = 0;
  // Puts the range's frames into this server's outbox; `entered` receives how many.
  if (const archive::Status status = outbox.Enter(key, range, entered); !status.ok()) {
    err << kPrefix << TerminalText(status.error) << "\n";
    return 1;
  }
  if (options.retryRefused) {
    long long again = 0;
    if (const archive::Status status = outbox.RetryRefused(key, again); !status.ok()) {
      err << kPrefix << TerminalText(status.error) << "\n";
      return 1;
    }
    // With --retry-refused, frames the server refused go back to waiting before forwarding starts.
    if (again > 0) err << kPrefix << again << (again == 1 ? " refused frame waits" : " refused frames wait") << " again\n";
  }

  const TestHooks testHooks = TestHooksFromEnvironment();
  forward::Forwarder::Options forwarding;
  forwarding.once = options.once;
  if (testHooks.forwardTimeout) forwarding.requestTimeoutMs = static_cast<int>(testHooks.forwardTimeout->count());
  if (const auto step = testHooks.forwardBackOffStep) {
    // A test hook replaces the back-off with a linear one: a step of 10 ms gives 10, 20, 30 ms
    // after 1, 2, 3 failures.
    forwarding.backOff = [step = *step](int failures) { return step * failures; };
  }
  forward::Forwarder forwarder(outbox, server, station, kProgramVersion, forwarding);

  // Progress: a line kept up to date on a terminal, else one every 10 s.
  auto lastShown = std::chrono::steady_clock::now();
  bool lineOpen = false;
  // Progress is throttled. On a terminal one line is rewritten with "\r" at most every 200 ms, and
  // the trailing spaces cover a longer earlier line; otherwise a new line is written at most every
  // 10 s. lineOpen records that an unended line must get its newline after the loop.
  QObject::connect(&forwarder, &forward::Forwarder::Progress, [&](const archive::OutboxCounts& counts) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown < (errIsTerminal ? std::chrono::milliseconds(200) : std::chrono::milliseconds(10'000))) return;
    lastShown = now;
    if (errIsTerminal) {
      err << "\r" << kPrefix << CountsText(counts) << "   " << std::flush;
      lineOpen = true;
    } else {
      err << kPrefix << CountsText(counts) << "\n";
    }
  });
  std::optional<QString> finished;
  // An empty error means the forwarder ended normally; either way the loop is ended.
  QObject::connect(&forwarder, &forward::Forwarder::Finished, [&](const QString& error) {
    finished = error;
    QCoreApplication::quit();
  });
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  // The stop is handled here, inside the event loop, every 100 ms. stopping makes sure Stop is
  // called only once.
  QTimer watch;
  bool stopping = false;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!stopAsked || stopping) return;
    // Answers under way get a moment to be marked; a frame whose answer is
    // lost waits and is sent again by the next run.
    stopping = true;
    forwarder.Stop();
    // Quits after one second whether or not Finished has come.
    QTimer::singleShot(1000, [] { QCoreApplication::quit(); });
  });
  watch.start(100);
  // Queued so that Start runs only once exec has started the loop.
  QTimer::singleShot(0, &forwarder, &forward::Forwarder::Start);
  QCoreApplication::exec();
  if (lineOpen) err << "\n";

  archive::OutboxCounts counts;
  const archive::Status counted = outbox.Counts(key, counts);
  if (finished && !finished->isEmpty()) err << kPrefix << TerminalText(finished->toStdString()) << "\n";
  // "stopped" only when the stop came before the forwarder finished by itself.
  if (stopping && !finished) err << kPrefix << "stopped\n";
  if (!counted.ok()) {
    err << kPrefix << TerminalText(counted.error) << "\n";
    return 1;
  }
  if (counts.waiting > 0 && !counts.lastError.empty()) err << kPrefix << "last error: " << TerminalText(counts.lastError) << "\n";
  err << kPrefix << CountsText(counts) << "\n";
  // Exit 0 only when nothing waits and the forwarder reported no error.
  return counts.waiting == 0 && (!finished || finished->isEmpty()) ? 0 : 1;
}

}  // namespace kestavon
