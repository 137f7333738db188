/*
 * Implements the archive fetch command: it reads the options into a FetchRequest, opens the
 * archive through a BatchArchiver, then Fetch runs a SatnogsFetcher inside a local Qt event loop.
 * Each page's frames are decoded into the archive and committed together with a bookmark holding a
 * Cursor, so a stopped fetch can resume from the next page. A second bookmark keeps the newest
 * receive time seen by a complete fetch, which a later fetch without --from starts from. SIGINT
 * and SIGTERM only set a flag; a timer polls it. The exit status is 2 for a usage error, 1 for a
 * failure, 128 plus the signal when stopped, otherwise 0.
 */
#include "app/satnogs_fetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <ostream>
#include <sstream>

#include "app/option_parser.h"
#include "app/terminal_text.h"
#include "app/test_hooks.h"
#include "archive/archive_time.h"
#include "archive_open/batch_archiver.h"
#include "archive/station_name.h"
#include "capture/satnogs_reader.h"
#include "decode/frame_decoder.h"
#include "decode/regional_forms.h"
#include "forward/satnogs_fetcher.h"

namespace kestavon {

const char* const kSatnogsFetchUsage =
    "Usage: kestavon archive fetch --satnogs NORAD [--token T] [--from T] [--to T] [--archive PATH] [--url URL]\n"
    "Adds a satellite's frames from the SatNOGS database (https://db.satnogs.org, or --url) to the archive,\n"
    "each with its receive time and its observer as the station. The token is --token, else satnogs/token\n"
    "in kestavon.ini, else SATNOGS_TOKEN. A fetch that was stopped goes on where it stopped; without --from,\n"
    "a fetch asks only for the frames since the newest one an earlier complete fetch saw.\n";

namespace {

// Every line this command writes to the error stream starts with this.
constexpr char kPrefix[] = "kestavon archive fetch: ";
constexpr char kDefaultServer[] = "https://db.satnogs.org";

// 0 means no signal. It is read by the watch timer, by the archive's wait hooks and at the end of
// Run.
std::atomic<int> stopSignal{0};
// The handler only stores the number; all the stopping happens outside it.
void OnStopSignal(int signal) { stopSignal = signal; }

struct FetchRequest {
  std::string norad;
  std::string token;
  // These are IsoUtc's text of the parsed time, so two spellings of one time give the same text
  // when compared with a saved cursor.
  std::string from;  // ISO 8601 UTC texts as the API takes them; empty: none
  std::string to;
  std::string archive;
  QUrl server;
};

// "2021-01-05 22:28:09" → "2021-01-05T22:28:09Z".
std::string ApiTime(std::string_view rxText) {
  // Only the character after the date is replaced. A date alone, 10 characters or fewer, just gets
  // the "Z".
  std::string text(rxText);
  if (text.size() > 10) text[10] = 'T';
  return text + "Z";
}

bool AllDigits(const std::string& text) {
  // One to nine digits, with no sign: "25544" passes, while "", "0x1" and ten-digit numbers fail.
  return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// The token as the user set it: the option, the settings, the environment.
std::string TokenOf(const OptionParser& parser, int option) {
  // An option given with an empty value still wins, giving an empty token. The saved setting is
  // trimmed; the environment's value is not.
  if (parser.IsSet(option)) return parser.Value(option);
  QSettings user(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestavon"), QStringLiteral("kestavon"));
  const QString saved = user.value(QStringLiteral("satnogs/token")).toString().trimmed();
  if (!saved.isEmpty()) return saved.toStdString();
  const char* environment = std::getenv("SATNOGS_TOKEN");
  return environment != nullptr ? environment : "";
}

// Reads the arguments; a usage error is said and gives false.
bool ReadRequest(const std::vector<std::string>& arguments, FetchRequest& request, bool& help, std::ostream& err) {
  OptionParser parser;
  const int helpOption = parser.Add({"h", "help"}, "Help.");
  const int satnogs = parser.Add({"satnogs"}, "The satellite's NORAD number.", "NORAD");
  const int token = parser.Add({"token"}, "The API token.", "T");
  const int from = parser.Add({"from"}, "From.", "T");
  const int to = parser.Add({"to"}, "To.", "T");
  const int archive = parser.Add({"archive"}, "The archive.", "PATH");
  const int url = parser.Add({"url"}, "The database's address.", "URL");
  // Parse expects the program's name first, so one is put in front of the arguments.
  std::vector<std::string> withProgram{"kestavon archive fetch"};
  withProgram.insert(withProgram.end(), arguments.begin(), arguments.end());
  // It returns false, so each check can end with "return usage(...)".
  const auto usage = [&err](const std::string& why) {
    err << kPrefix << TerminalText(why) << "\n" << kSatnogsFetchUsage;
    return false;
  };
  if (!parser.Parse(withProgram)) return usage(parser.ErrorText());
  help = parser.IsSet(helpOption);
  // Help is answered before any other check, but only after Parse has succeeded.
  if (help) return true;
  if (!parser.Positionals().empty()) return usage("fetch takes no FILE");
  if (!parser.IsSet(satnogs)) return usage("fetch wants --satnogs NORAD");
  request.norad = parser.Value(satnogs);
  if (!AllDigits(request.norad)) return usage("--satnogs wants a NORAD number, not \"" + request.norad + "\"");
  std::optional<int64_t> fromTime;
  // From is read before to, so fromTime is known when to is checked. For example, --from
  // 2021-01-05 --to 2021-01-04 compares the 5th's first second with the 4th's last one and fails,
  // while the same date for both passes.
  for (const auto& [option, endOfDay, text] :
       {std::tuple{from, false, &request.from}, std::tuple{to, true, &request.to}}) {
    if (!parser.IsSet(option)) continue;
    const std::optional<int64_t> when = archive::ParseUserTime(parser.Value(option), endOfDay);
    if (!when) return usage("not an ISO 8601 time: \"" + parser.Value(option) + "\"");
    *text = archive::IsoUtc(*when);
    if (!endOfDay) fromTime = when;
    if (endOfDay && fromTime && *fromTime > *when) return usage("--from is after --to");
  }
  // An --archive with an empty value is refused instead of falling back to the default.
  if (parser.IsSet(archive) && parser.Value(archive).empty()) return usage("--archive wants a PATH");
  request.archive = parser.IsSet(archive) ? parser.Value(archive) : archive::DefaultArchivePath();
  const std::string server = parser.IsSet(url) ? parser.Value(url) : kDefaultServer;
  request.server = QUrl(QString::fromStdString(server), QUrl::StrictMode);
  if (!request.server.isValid() || request.server.host().isEmpty() || !request.server.userInfo().isEmpty() ||
      (request.server.scheme() != QLatin1String("http") && request.server.scheme() != QLatin1String("https"))) {
    return usage(server + " is no http:// or https:// address");
  }
  request.token = TokenOf(parser, token);
  return true;
}

// Where a fetch of this satellite from this server stopped: the range it
// was asked for, the newest receive time it has seen and the page it goes
// on with, one a line.
struct Cursor {
  std::string from;
  std::string to;
  std::string newestSeen;
  std::string next;

  std::string Text() const { return from + "\n" + to + "\n" + newestSeen + "\n" + next; }
  // Reads the four lines back in order; lines that are missing stay empty.
  static Cursor Of(const std::string& text) {
    Cursor cursor;
    std::istringstream lines(text);
    std::getline(lines, cursor.from);
    std::getline(lines, cursor.to);
    std::getline(lines, cursor.newestSeen);
    std::getline(lines, cursor.next);
    return cursor;
  }
};

// forms_ is declared before decoder_, and decoder_ before listening_, because members are built in
// declaration order and each one is handed the one before it.
class Fetch {
 public:
  Fetch(const FetchRequest& request, archive::BatchArchiver& archiver, TelemetryState& state, std::ostream& err,
        std::chrono::milliseconds spacing)
      : request_(request),
        archiver_(archiver),
        decoder_(state, forms_),
        listening_(decoder_, &archiver.Recorder()),
        err_(err),
        fetcher_(QByteArray::fromStdString(request.token), nullptr, spacing) {
    // Only the scheme, host and port remain, so two addresses on one server share their bookmarks.
    const std::string origin = request.server.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                                   .toString()
                                   .toStdString();
    cursorName_ = "satnogs fetch " + origin + " " + request.norad;
    newestName_ = "satnogs newest " + origin + " " + request.norad;
    source_ = origin + "/api/telemetry/?satellite=" + request.norad;
  }

  // Runs until every page is read, the fetch fails or a signal stops it.
  int Run() {
    archive::ArchiveStore& store = archiver_.Store();
    std::optional<std::string> saved;
    std::optional<std::string> newest;
    if (archive::Status status = store.Bookmark(cursorName_, saved); !status.ok()) return Fail(status.error);
    if (archive::Status status = store.Bookmark(newestName_, newest); !status.ok()) return Fail(status.error);
    QUrl first;
    if (saved) cursor_ = Cursor::Of(*saved);
    // A fetch resumes only when the saved cursor has a next page and the same from and to texts; a
    // fetch with another --from starts over.
    if (saved && !cursor_.next.empty() && cursor_.from == request_.from && cursor_.to == request_.to) {
      first = QUrl(QString::fromStdString(cursor_.next));
      err_ << kPrefix << "going on where the last fetch stopped\n";
    } else {
      cursor_ = {request_.from, request_.to, "", ""};
      // Without --from, what came since the newest frame seen before.
      const std::string from = request_.from.empty() && newest ? ApiTime(*newest) : request_.from;
      first = forward::SatnogsFetcher::FirstPage(request_.server, QString::fromStdString(request_.norad),
                                                 QString::fromStdString(from), QString::fromStdString(request_.to));
    }
    // The source is begun before any page arrives.
    if (archive::Status status = archiver_.Recorder().BeginSource(source_); !status.ok()) return Fail(status.error);
    if (request_.token.empty()) {
      err_ << kPrefix << "no token (--token, satnogs/token in kestavon.ini or SATNOGS_TOKEN): the server may refuse\n";
    }

    QEventLoop loop;
    std::optional<QString> finished;
    // The loop is the context of these connections, so they end with it.
    QObject::connect(&fetcher_, &forward::SatnogsFetcher::PageRead, &loop,
                     [this](const forward::FetchedPage& page) { TakePage(page); });
    QObject::connect(&fetcher_, &forward::SatnogsFetcher::Waiting, &loop, [this](qint64 ms, const QString& why) {
      // Rounds up to whole seconds: 1 ms and 1000 ms give 1 s, while 1001 ms gives 2 s.
      err_ << kPrefix << "waiting " << (ms + 999) / 1000 << " s (" << TerminalText(why.toStdString()) << ")\n";
    });
    // An empty error means every page was read. When the loop ends through the watch, finished
    // stays empty-handed (nullopt).
    QObject::connect(&fetcher_, &forward::SatnogsFetcher::Finished, &loop, [&](const QString& error) {
      finished = error;
      loop.quit();
    });
    QTimer watch;
    // Every 100 ms: a signal or a recorder failure stops the fetcher and leaves the loop.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
      if (stopSignal == 0 && archiver_.Recorder().Failure().ok()) return;
      fetcher_.Stop();
      loop.quit();
    });
    watch.start(100);
    fetcher_.Start(first);
    loop.exec();
    fetcher_.Stop();

    // A recorder failure is reported before anything else.
    const archive::Status& failure = archiver_.Recorder().Failure();
    if (!failure.ok()) return Fail(failure.error);
    if (finished && finished->isEmpty()) {
      // Every page read: the next fetch asks for what comes after this one's
      // newest frame.
      if (!cursor_.newestSeen.empty() && (!newest || cursor_.newestSeen > *newest)) {
        store.SetBookmark(newestName_, cursor_.newestSeen);
      }
      // With no next page the next fetch does not resume; it starts from the newest time instead.
      cursor_.next.clear();
      store.SetBookmark(cursorName_, cursor_.Text());
      if (archive::Status status = Commit(); !status.ok()) return Fail(status.error);
    }
    Summary();
    if (stopSignal != 0) {
      err_ << kPrefix << "stopped by " << (stopSignal == SIGINT ? "SIGINT" : "SIGTERM")
           << "; what was fetched is kept, and the next fetch goes on from there\n";
      // For example, 130 for SIGINT where SIGINT is 2.
      return 128 + stopSignal;
    }
    // The loop ended without Finished, or Finished reported an error.
    if (!finished || !finished->isEmpty()) {
      err_ << kPrefix << TerminalText(finished ? finished->toStdString() : std::string("stopped")) << "\n";
      return 1;
    }
    return 0;
  }

 private:
  // The page's frames, oldest first, then where the fetch goes on: committed
  // at once, so the archive holds the page with its bookmark or neither.
  void TakePage(const forward::FetchedPage& page) {
    archive::ArchiveRecorder& recorder = archiver_.Recorder();
    // Once the recorder has failed, later pages are ignored; the watch then ends the loop.
    if (!recorder.Failure().ok()) return;
    ++pages_;
    // The frames are walked from the back, so the oldest is decoded first.
    for (auto frame = page.frames.rbegin(); frame != page.frames.rend(); ++frame) {
      std::string station = frame->observer;
      // An observer name with a problem is archived as no station.
      if (!archive::StationNameProblem(station).empty()) station.clear();
      // A new batch starts at the first frame and at every change of observer: observers A, A, B
      // give two batches, stamped with the current time.
      if (!station_ || *station_ != station) {
        if (!recorder.BeginBatch(station, static_cast<int64_t>(std::time(nullptr))).ok()) return;
        station_ = station;
      }
      DecodeSatnogsFrame(decoder_, frame->rxText, frame->bytes);
      cursor_.newestSeen = std::max(cursor_.newestSeen, frame->rxText);
    }
    skipped_ += static_cast<long long>(page.skipped.size());
    if (firstSkipped_.empty() && !page.skipped.empty()) firstSkipped_ = page.skipped.front();
    // The cursor is set before the commit, so the page and its bookmark go into the archive
    // together.
    cursor_.next = page.hasNext ? page.next.toString().toStdString() : std::string();
    if (archive::Status status = archiver_.Store().SetBookmark(cursorName_, cursor_.Text()); !status.ok()) {
      err_ << kPrefix << TerminalText(status.error) << "\n";
      fetcher_.Stop();
      return;
    }
    // Commit itself reports a failure and stops the fetcher.
    if (!Commit().ok()) return;
    // FramesSeen counts over the whole run, not this page.
    err_ << kPrefix << "page " << pages_ << ": " << recorder.FramesSeen() << " frames so far\n";
  }

  // The recorder's frames and the bookmark set after them, which the
  // recorder knows nothing of (a page whose frames were all there before).
  archive::Status Commit() {
    // The recorder commits first, then the store commits the bookmark that the recorder does not
    // know of.
    if (archive::Status status = archiver_.Recorder().CommitNow(); !status.ok()) return status;
    archive::Status status = archiver_.Store().Commit();
    if (!status.ok()) {
      err_ << kPrefix << TerminalText(status.error) << "\n";
      fetcher_.Stop();
    }
    return status;
  }

  // Said on success, on a stop and by Fail alike.
  void Summary() {
    if (skipped_ > 0) {
      err_ << kPrefix << skipped_ << (skipped_ == 1 ? " record was" : " records were") << " not read as frames ("
           << TerminalText(firstSkipped_) << ")\n";
    }
    err_ << archive::AddedText(archiver_.Recorder().Counts()) << "\n";
  }

  int Fail(const std::string& why) {
    err_ << kPrefix << TerminalText(why) << "\n";
    Summary();
    return 1;
  }

  // A reference, so the request must outlive the Fetch, as it does in RunSatnogsFetch.
  const FetchRequest& request_;
  archive::BatchArchiver& archiver_;
  RegionalForms forms_;
  FrameDecoder decoder_;
  ListeningTo listening_;
  std::ostream& err_;
  forward::SatnogsFetcher fetcher_;
  std::string cursorName_;
  std::string newestName_;
  std::string source_;
  Cursor cursor_;
  // Empty until the first frame, so that frame always begins a batch, even with no station.
  std::optional<std::string> station_;
  long long pages_ = 0;
  long long skipped_ = 0;
  std::string firstSkipped_;
};

}  // namespace

int RunSatnogsFetch(const std::vector<std::string>& arguments, std::ostream& err) {
  FetchRequest request;
  bool help = false;
  // A usage error has already been said by ReadRequest.
  if (!ReadRequest(arguments, request, help, err)) return 2;
  if (help) {
    err << kSatnogsFetchUsage;
    return 0;
  }
  // The handlers are installed before the archive is opened, so a signal can also end a wait for
  // another add.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  archive::WaitHooks hooks;
  hooks.waiting = [&err] { err << kPrefix << "waiting for another add to finish …" << std::endl; };
  hooks.giveUp = [] { return stopSignal != 0; };
  // The decoder inside Fetch works on this state, which lives until the end of the function.
  auto state = std::make_unique<TelemetryState>();
  std::unique_ptr<archive::BatchArchiver> archiver;
  if (archive::Status status = archive::BatchArchiver::Open(request.archive, "", archiver, hooks);
      !status.ok()) {
    err << kPrefix << TerminalText(status.error) << "\n";
    return 1;
  }
  // A test hook can set the request spacing; otherwise the fetcher's default is used.
  const auto spacing = TestHooksFromEnvironment().satnogsRequestSpacing.value_or(forward::SatnogsFetcher::kSpacing);
  Fetch fetch(request, *archiver, *state, err, spacing);
  const int status = fetch.Run();
  // Finish runs whatever Run returned. Its error changes only a status of 0, so a failure or a
  // stop keeps its own status.
  if (const archive::Status finished = archiver->Finish(); !finished.ok() && status == 0) {
    err << kPrefix << TerminalText(finished.error) << "\n";
    return 1;
  }
  return status;
}

}  // namespace kestavon
