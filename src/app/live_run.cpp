#include "app/live_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include "app/headless_run.h"
#include "app/limits_options.h"
#include "app/live_alerts.h"
#include "app/live_forwarding.h"
#include "app/live_options.h"
#include "app/terminal_text.h"
#include "live/line_queue.h"
#include "archive/archive_copy.h"
#include "archive/archive_recorder.h"
#include "archive/server_address.h"
#include "archive_open/archive_sharing.h"
#include "archive_open/batch_archiver.h"
#include "capture/file_counts_text.h"
#include "live/live_recording.h"
#include "live/live_session.h"
#include "live/serial_port.h"
#include "live/serial_tnc_client.h"
#include "live/tnc_client.h"
#include "reports/jsonl_export.h"
#include "reports/limits_json.h"
#include "reports/output_file.h"
#include "reports/same_file.h"

namespace kestavon {
namespace {

// Writes the session's news as JSON Lines, each line handed to the output's
// queue as soon as it is stored. The queue writes on a thread of its own, so
// a reader that falls behind never holds up the session; the lines that do
// not fit are dropped, counted, and said once as they start to go.
class JsonlListener final : public LiveSessionListener {
 public:
  // `outputName` names the JSON Lines output in messages. Lines go nowhere
  // until SetLines(); alarm changes are followed when `limits` is given.
  JsonlListener(const TelemetryState& state, std::string outputName, LimitsEvaluation* limits, std::ostream& err)
      : state_(state), outputName_(std::move(outputName)), limits_(limits), err_(err) {}

  void RecordStored(RecordListKind list, int index) override {
    const RecordList& records = list == RecordListKind::Sensor ? state_.SensorRecs : state_.PowerRecs;
    if (lines_ != nullptr) {
      line_.str({});
      WriteRecordLine(list, index, records.at(index), line_);
      Put();
    }
    if (limits_ != nullptr) TellAlarmChanges();
  }
  void BeaconChanged(const std::string& beaconText, const std::string& rxTime) override {
    if (lines_ == nullptr) return;
    line_.str({});
    WriteBeaconLine(beaconText, rxTime, line_);
    Put();
  }
  void RecordingFailed(std::error_code error) override {
    err_ << "kestavon: the recording could not be written: " << error.message()
         << "; frames are no longer recorded\n";
    recordingFailed_ = true;
  }

  // The output failed (told by the queue's thread, run on this one).
  void JsonlFailed(std::error_code error) {
    if (jsonlFailed_) return;
    jsonlFailed_ = true;
    err_ << "kestavon: the JSON Lines could not be written: " << error.message() << "\n";
    if (onJsonlFailure) onJsonlFailure();
  }
  bool JsonlFailedOnce() const { return jsonlFailed_; }
  void SetLines(LineQueue* lines) { lines_ = lines; }
  void SetAlerts(LiveAlerts* alerts) { alerts_ = alerts; }
  bool RecordingFailedOnce() const { return recordingFailed_; }
  std::function<void()> onJsonlFailure;

 private:
  void Put() {
    if (!lines_->Put(line_.str()) && !lines_->Failed() && !dropsSaid_) {
      dropsSaid_ = true;
      err_ << "kestavon: " << outputName_
           << " is not read fast enough: JSON lines are dropped while it falls behind\n";
    }
  }

  // The record just stored may have changed alarms: each change is a line
  // of its own after the record's.
  void TellAlarmChanges() {
    changes_.clear();
    limits_->Update(state_, &changes_);
    for (const AlarmChange& change : changes_) {
      const TlmRecord& record = ListOf(state_, change.channel).at(change.index);
      const double value = ChannelValue(state_, change.channel, change.index);
      if (alerts_ != nullptr) alerts_->AlarmChanged(change);
      if (lines_ != nullptr) {
        line_.str({});
        WriteLimitLine(change, record.RxTime, value, line_);
        Put();
      } else {
        err_ << "kestavon: channel " << change.channel << " \"" << Channel(change.channel).caption << "\" "
             << LevelName(change.from) << " to " << LevelName(change.to) << " at record " << change.index << "\n";
      }
    }
  }

  const TelemetryState& state_;
  LineQueue* lines_ = nullptr;
  LiveAlerts* alerts_ = nullptr;
  std::string outputName_;
  LimitsEvaluation* limits_;
  std::vector<AlarmChange> changes_;
  std::ostream& err_;
  std::ostringstream line_;
  bool jsonlFailed_ = false;
  bool recordingFailed_ = false;
  bool dropsSaid_ = false;
};

constexpr const char* kStoppedBeforeConnecting = "stopped before a connection was made";

// SIGINT and SIGTERM end the event loop through a pipe the loop watches, the
// one thing a signal handler may safely do.
int signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t wrote = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// Standard output redirected into the recording (`>> rec.kss`) would mix the
// JSON Lines into its frames.
bool StandardOutputIs(const std::string& path) {
  const FileIdentity out = IdentityOfDescriptor(STDOUT_FILENO);
  return out.known && out == IdentityOf(path);
}

// Where --connect leads: a TNC's HOST:PORT, or a serial device.
struct LiveTarget {
  HostPort hostPort;
  bool serial = false;
};

// Reads --connect; false (and said) when it names no TNC.
bool ReadTarget(const CommandLine& options, LiveTarget& target, std::ostream& err) {
  target.serial = options.connectTo && IsSerialDevicePath(*options.connectTo);
  if (!options.connectTo || (!target.serial && !ParseHostPort(*options.connectTo, target.hostPort))) {
    err << "kestavon: --connect needs HOST:PORT\n";
    return false;
  }
  if (target.serial) {
    // A path that is there but cannot be a TNC is a mistake to tell at once;
    // one that is not there yet may be a TNC still to be plugged in.
    if (const std::optional<std::string> problem = NotASerialDevice(*options.connectTo)) {
      err << "kestavon: --connect: " << TerminalText(*options.connectTo) << " is " << *problem
          << "; nothing was read\n";
      return false;
    }
  }
  return true;
}

// The alerts' settings, with a web hook from kestavon.ini that is no URL
// left out; both that and alerts without limits are said.
AlertSettings CheckedAlertSettings(const CommandLine& options, bool haveLimits, std::ostream& err) {
  AlertSettings alertSettings = ReadAlertSettings(options);
  if (alertSettings.webhook && !options.alertWebhook) {
    if (!IsWebhookUrl(*alertSettings.webhook)) {
      err << "kestavon: alerts/webhook in kestavon.ini is no http:// or https:// URL; alerts are not posted\n";
      alertSettings.webhook.reset();
    }
  }
  if (alertSettings.Any() && !haveLimits) {
    // Alerts that can never come must not pass for a quiet satellite.
    err << "kestavon: alerts have no limits to watch: there is no limits file\n";
  }
  return alertSettings;
}

// No output replaces an input: the JSON Lines neither the recording nor the
// archive, the recording not the archive. The exit status of a refusal
// (said), or 0.
int RefuseOutputsOverInputs(const CommandLine& options, std::ostream& err) {
  if (options.recordPath && options.jsonlPath && *options.jsonlPath != "-" &&
      SameFile(*options.jsonlPath, *options.recordPath)) {
    err << "kestavon: " << TerminalText(*options.jsonlPath) << " is the recording and was not overwritten\n";
    return 2;
  }
  if (options.recordPath && options.jsonlPath && *options.jsonlPath == "-" && StandardOutputIs(*options.recordPath)) {
    // As a file run refuses standard output that is one of its inputs.
    err << "kestavon: standard output" << kIsInputSuffix << "\n";
    return 1;
  }
  // The JSON Lines take the place of their target at the stop: over the
  // archive they would replace every frame it holds.
  if (options.archivePath && options.jsonlPath &&
      (*options.jsonlPath == "-" ? StandardOutputIs(*options.archivePath)
                                 : SameFile(*options.jsonlPath, *options.archivePath))) {
    err << "kestavon: " << (*options.jsonlPath == "-" ? std::string("standard output") : TerminalText(*options.jsonlPath))
        << " is the archive and was not overwritten\n";
    return 2;
  }
  // Refused before the recording is opened, which would make the file.
  if (options.archivePath && options.recordPath && SameFile(*options.archivePath, *options.recordPath)) {
    err << "kestavon: " << TerminalText(*options.archivePath) << " is the recording; nothing was added\n";
    return 2;
  }
  return 0;
}

// What the run writes: the recording, the JSON Lines and the archive.
struct LiveOutputs {
  std::unique_ptr<LiveRecording> recording;
  std::unique_ptr<OutputFile> sink;
  std::unique_ptr<archive::BatchArchiver> archiver;
  archive::ArchiveRecorder* ArchiveRecorder() const { return archiver ? &archiver->Recorder() : nullptr; }
};

// Opens what the options ask for, in that order; false (and said) when one
// cannot be opened.
bool OpenOutputs(const CommandLine& options, LiveOutputs& outputs, std::ostream& err) {
  if (options.recordPath) {
    std::error_code error;
    outputs.recording = LiveRecording::Open(*options.recordPath, error);
    if (!outputs.recording) {
      err << "kestavon: cannot record to " << TerminalText(*options.recordPath) << ": " << error.message() << "\n";
      return false;
    }
  }
  if (options.jsonlPath) {
    outputs.sink = *options.jsonlPath == "-" ? std::make_unique<OutputFile>(STDOUT_FILENO)
                                             : std::make_unique<OutputFile>(*options.jsonlPath);
    if (outputs.sink->error()) {
      err << "kestavon: cannot write " << TerminalText(*options.jsonlPath) << ": " << outputs.sink->error().message()
          << "\n";
      return false;
    }
  }
  // The mission archive, beside the recording (which stays the primary
  // copy): a failure to write it is said and the session goes on. It is set
  // up as `kestavon archive add` sets it up.
  if (options.archivePath) {
    const archive::Status opened =
        archive::BatchArchiver::Open(*options.archivePath, options.stationName.value_or(""), outputs.archiver);
    if (!opened.ok()) {
      err << "kestavon: " << opened.error << "\n";
      return false;
    }
  }
  return true;
}

// The queue that writes the JSON Lines to `sink` on a thread of its own and
// tells `listener` of a failure on this one; none without a sink.
std::unique_ptr<LineQueue> QueueLines(QCoreApplication& app, OutputFile* sink, JsonlListener& listener) {
  if (sink == nullptr) return nullptr;
  auto lines = std::make_unique<LineQueue>([sink](std::string_view text) { return sink->Write(text) && sink->Drain(); },
                                           [&app, &listener, sink] {
                                             QMetaObject::invokeMethod(
                                                 &app, [&listener, sink] { listener.JsonlFailed(sink->error()); },
                                                 Qt::QueuedConnection);
                                           });
  listener.SetLines(lines.get());
  return lines;
}

std::unique_ptr<TncLink> MakeLink(const LiveTarget& target, const CommandLine& options, LiveSession& session) {
  if (target.serial) {
    return std::make_unique<SerialTncClient>(session, QFile::decodeName(QByteArray::fromStdString(*options.connectTo)),
                                             options.baud.value_or(kDefaultBaud));
  }
  return std::make_unique<TncClient>(session, QString::fromStdString(target.hostPort.host), target.hostPort.port);
}

// The link's news on standard error: connected or opened, and each retry.
void SayLinkNews(TncLink& client, bool serial, const std::string& shownWhere, const CommandLine& options,
                 std::ostream& err) {
  QObject::connect(&client, &TncLink::Connected, [serial, shownWhere, &options, &err] {
    if (serial) {
      err << "kestavon: opened " << shownWhere << " at " << options.baud.value_or(kDefaultBaud) << " baud\n";
      return;
    }
    err << "kestavon: connected to " << shownWhere << "\n";
  });
  QObject::connect(&client, &TncLink::Reconnecting, [&client, serial, shownWhere, &err](int delayMs) {
    if (serial) {
      err << "kestavon: Reopening " << shownWhere << "… " << TerminalText(client.LastError().toStdString())
          << " — trying again in " << delayMs / 1000.0 << " s\n";
      return;
    }
    err << "kestavon: " << shownWhere << ": " << TerminalText(client.LastError().toStdString()) << "; trying again in "
        << delayMs / 1000.0 << " s\n";
  });
}

// SIGINT and SIGTERM end `app`'s loop from now on; none (and said) when the
// signals' pipe cannot be made.
std::unique_ptr<QSocketNotifier> CatchStopSignals(QCoreApplication& app, std::ostream& err) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    err << "kestavon: " << std::strerror(errno) << "\n";
    return nullptr;
  }
  auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  return notifier;
}

void ReleaseStopSignals() {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
}

// The recorder's failure, said once; the run goes on without the archive.
class ArchiveFailureTeller {
 public:
  ArchiveFailureTeller(archive::ArchiveRecorder* recorder, std::ostream& err) : recorder_(recorder), err_(err) {}
  void Tell() {
    if (recorder_ && !recorder_->Failure().ok() && !said_) {
      said_ = true;
      err_ << "kestavon: " << recorder_->Failure().error << "; the recording goes on\n";
    }
  }

 private:
  archive::ArchiveRecorder* recorder_;
  std::ostream& err_;
  bool said_ = false;
};

// The timers of the run: the recording synced and the archive committed
// twice a second, and the stop after --duration.
struct LiveTimers {
  QTimer sync;
  QTimer archive;
};

void StartTimers(QCoreApplication& app, const CommandLine& options, LiveOutputs& outputs, JsonlListener& listener,
                 ArchiveFailureTeller& archiveFailure, LiveTimers& timers) {
  if (LiveRecording* recording = outputs.recording.get()) {
    // Twice a second, so that nothing waits longer than a second for the disk.
    QObject::connect(&timers.sync, &QTimer::timeout, [recording, &listener] {
      if (!recording->failed() && !recording->Sync()) listener.RecordingFailed(recording->error());
    });
    timers.sync.start(500);
  }
  if (archive::ArchiveRecorder* recorder = outputs.ArchiveRecorder()) {
    // Every frame is committed within a second of its arrival.
    QObject::connect(&timers.archive, &QTimer::timeout, [recorder, &archiveFailure] {
      recorder->CommitNow();
      archiveFailure.Tell();
    });
    timers.archive.start(500);
  }
  if (options.durationSeconds) {
    QTimer::singleShot(static_cast<int>(*options.durationSeconds * 1000), &app, &QCoreApplication::quit);
  }
}

// Runs the loop until a stop; false when memory ran out.
bool RunUntilStopped(QCoreApplication& app) {
  try {
    app.exec();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// After memory ran out: the archive's open transaction is rolled back with
// its store, so it keeps what was committed, whole; the recording has every
// frame it took.
int SayOutOfMemory(LiveOutputs& outputs, std::ostream& err) {
  err << "kestavon: out of memory\n";
  if (outputs.recording && !outputs.recording->failed()) outputs.recording->Sync();
  if (const archive::ArchiveRecorder* recorder = outputs.ArchiveRecorder()) {
    err << "kestavon: " << archive::AddedText(recorder->Counts()) << "\n";
  }
  return 1;
}

// Commits the rest of the archive and syncs the recording; 1 when either
// failed, else 0.
int FinishArchiveAndRecording(LiveOutputs& outputs, JsonlListener& listener, ArchiveFailureTeller& archiveFailure,
                              std::ostream& err) {
  int status = 0;
  if (archive::ArchiveRecorder* recorder = outputs.ArchiveRecorder()) {
    recorder->Finish();
    archiveFailure.Tell();
    if (!recorder->Failure().ok()) status = 1;
    err << "kestavon: " << archive::AddedText(recorder->Counts()) << "\n";
  }
  LiveRecording* recording = outputs.recording.get();
  if (recording && !recording->failed() && !recording->Sync()) listener.RecordingFailed(recording->error());
  if (listener.RecordingFailedOnce()) status = 1;
  return status;
}

// --share: a thread copies what the archive commits to the shared archive;
// what it has to say reaches standard error through the event loop.
bool StartSharing(QCoreApplication& app, const CommandLine& options, std::unique_ptr<archive::ArchiveSharing>& sharing,
                  std::ostream& err) {
  const archive::ArchiveSharing::Say say = [&app, &err](const std::string& line) {
    QMetaObject::invokeMethod(&app, [&err, line] { err << "kestavon: " << TerminalText(line) << "\n" << std::flush; },
                              Qt::QueuedConnection);
  };
  const archive::Status started =
      archive::ArchiveSharing::Start(*options.archivePath, *options.shareTo, {}, say, sharing);
  if (!started.ok()) {
    err << "kestavon: " << TerminalText(started.error) << "; nothing is shared\n";
    return false;
  }
  return true;
}

// The last frames go if the shared archive answers within a few seconds;
// else they wait in the station's archive for the next run or copy.
void FinishSharing(archive::ArchiveSharing& sharing, const std::string& shared, std::ostream& err) {
  sharing.Finish(std::chrono::seconds(5));
  const archive::AddCounts counts = sharing.Shared();
  err << "kestavon: " << TerminalText(archive::AddressForMessages(shared)) << ": shared " << counts.Added()
      << " frames (sensor " << counts.sensor << ", power " << counts.power << ", beacon " << counts.beacon << ")\n";
  if (sharing.LastRoundFailed()) {
    err << "kestavon: the shared archive did not answer at the end; the frames not shared wait in the station's "
           "archive for the next --share or kestavon archive copy\n";
  }
}

// The session's counts as a file's summary; a link never made is said, and
// sets `status` to 1.
FileSummary LinkSummary(const LiveSession& session, const TncLink& client, const std::string& where,
                        const std::string& shownWhere, bool serial, int& status, std::ostream& err) {
  FileSummary summary = session.summary();
  summary.path = where;
  summary.read = client.EverConnected();
  if (!client.EverConnected()) {
    summary.errorText = client.LastError().toStdString();
    if (summary.errorText.empty()) {
      // The stop came while the first attempt was still waiting for an
      // answer: there is no failure to tell, and the summary must not take
      // an empty error for "Success".
      summary.errorText = kStoppedBeforeConnecting;
      err << "kestavon: " << shownWhere << ": " << kStoppedBeforeConnecting << "\n";
    } else if (serial) {
      err << "kestavon: could not open " << shownWhere << ": " << TerminalText(summary.errorText) << "\n";
    } else {
      err << "kestavon: could not connect to " << shownWhere << ": " << TerminalText(summary.errorText) << "\n";
    }
    status = 1;
  }
  return summary;
}

// The summary line after the JSON Lines still queued, and the output
// committed; 1 when anything of it was lost, else 0.
int FinishJsonl(const CommandLine& options, const TelemetryState& state, const FileSummary& summary,
                const LimitsEvaluation* limits, OutputFile& sink, LineQueue& lines, JsonlListener& listener,
                const std::string& outputName, std::ostream& err) {
  int status = 0;
  // Every Put came from this thread, so the count is final: the summary
  // itself is never dropped.
  const long long dropped = lines.Dropped();
  std::ostringstream line;
  WriteSummaryLine(state, {summary}, line, limits, dropped);
  // Waits for the reader to take what is still queued.
  if (!lines.Finish(line.str())) listener.JsonlFailed(sink.error());
  const std::error_code committed = sink.Commit();
  if (!listener.JsonlFailedOnce() && committed) {
    err << "kestavon: " << TerminalText(NotWrittenText(*options.jsonlPath, committed)) << "\n";
    status = 1;
  }
  if (listener.JsonlFailedOnce()) status = 1;
  if (dropped > 0) {
    err << "kestavon: " << dropped << " JSON lines were dropped: " << TerminalText(outputName) << " was not read fast enough\n";
    status = 1;
  }
  return status;
}

// Without JSON Lines the counts go to standard error.
void SayCounts(const FileSummary& summary, const std::string& shownWhere, const LimitsEvaluation* limits,
               std::ostream& err) {
  err << "kestavon: " << shownWhere << ": " << FileCountsText(summary) << "\n";
  if (const std::string line = NotStoredLine({summary}); !line.empty()) err << "kestavon: " << line << "\n";
  if (limits) WriteLimitsLines(*limits, err);
}

}  // namespace

int RunLive(int argc, char** argv, const CommandLine& options, std::ostream& err) {
  LiveTarget target;
  if (!ReadTarget(options, target, err)) return 2;
  std::optional<LimitsTable> limitsTable;
  if (!LoadRunLimits(options, limitsTable, err)) return 2;
  QCoreApplication app(argc, argv);
  // A reader that goes away is reported as a failed write, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  const AlertSettings alertSettings = CheckedAlertSettings(options, limitsTable.has_value(), err);
  if (const int refused = RefuseOutputsOverInputs(options, err)) return refused;
  TelemetryState state;
  LiveOutputs outputs;
  if (!OpenOutputs(options, outputs, err)) return 1;

  // The decoder and what listens to it: the archive, the JSON Lines, the
  // limits and the alerts.
  const RegionalForms forms = RegionalForms::FromEnvironment();
  std::unique_ptr<LiveForwarding> forwarding;
  if (outputs.archiver && options.forwardTo &&
      !(forwarding = LiveForwarding::Start(options, outputs.archiver->Store(), err))) {
    return 1;
  }
  std::unique_ptr<archive::ArchiveSharing> sharing;
  if (outputs.archiver && options.shareTo && !StartSharing(app, options, sharing, err)) return 1;
  FrameDecoder decoder(state, forms);
  const ListeningTo archiving(decoder, outputs.ArchiveRecorder());
  const std::string outputName = options.jsonlPath == "-" ? "standard output" : options.jsonlPath.value_or("");
  std::optional<LimitsEvaluation> limits;
  if (limitsTable) limits.emplace(*limitsTable);
  LimitsEvaluation* const evaluation = limits ? &*limits : nullptr;
  JsonlListener listener(state, outputName, evaluation, err);
  std::unique_ptr<LiveAlerts> alerts;
  if (alertSettings.Any() && limits) {
    alerts = std::make_unique<LiveAlerts>(alertSettings, state, err);
    listener.SetAlerts(alerts.get());
  }
  // Without a recording, a run whose lines cannot go anywhere has no purpose.
  if (!outputs.recording) listener.onJsonlFailure = [] { QCoreApplication::quit(); };
  const std::unique_ptr<LineQueue> lines = QueueLines(app, outputs.sink.get(), listener);

  // The session and its link to the TNC.
  LiveSession session(decoder, listener);
  session.SetRecording(outputs.recording.get());
  const std::unique_ptr<TncLink> link = MakeLink(target, options, session);
  TncLink& client = *link;
  const std::string where = target.serial ? *options.connectTo : client.Where().toStdString();
  // The host or device as standard error shows it: a name given with
  // control characters must not drive the terminal.
  const std::string shownWhere = TerminalText(where);
  if (archive::ArchiveRecorder* recorder = outputs.ArchiveRecorder()) recorder->BeginSource(where);
  SayLinkNews(client, target.serial, shownWhere, options, err);

  const std::unique_ptr<QSocketNotifier> stopNotifier = CatchStopSignals(app, err);
  if (!stopNotifier) return 1;
  ArchiveFailureTeller archiveFailure(outputs.ArchiveRecorder(), err);
  LiveTimers timers;
  StartTimers(app, options, outputs, listener, archiveFailure, timers);
  // After each commit, which the timer's first slot makes.
  if (sharing) QObject::connect(&timers.archive, &QTimer::timeout, [&sharing] { sharing->Nudge(); });

  client.Start();
  const bool outOfMemory = !RunUntilStopped(app);
  client.Stop();
  // Alarms still gathered go out before the summary, within a bounded wait.
  if (alerts) alerts->Finish();
  ReleaseStopSignals();
  if (outOfMemory) return SayOutOfMemory(outputs, err);

  int status = FinishArchiveAndRecording(outputs, listener, archiveFailure, err);
  if (sharing) FinishSharing(*sharing, *options.shareTo, err);
  const FileSummary summary = LinkSummary(session, client, where, shownWhere, target.serial, status, err);
  if (outputs.sink) {
    if (FinishJsonl(options, state, summary, evaluation, *outputs.sink, *lines, listener, outputName, err) != 0) {
      status = 1;
    }
  } else {
    SayCounts(summary, shownWhere, evaluation, err);
  }
  return FailOnStatus(options, evaluation, status);
}

}  // namespace kestavon
