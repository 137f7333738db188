#include "app/live_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "app/live_options.h"
#include "archive/archive_recorder.h"
#include "archive/batch_archiver.h"
#include "archive/sqlite_archive_store.h"
#include "live/live_recording.h"
#include "live/live_session.h"
#include "live/tnc_client.h"
#include "reports/jsonl_export.h"
#include "reports/output_file.h"

namespace kestavon {
namespace {

// Writes the session's news as JSON Lines, each line written out as soon as
// it is stored.
class JsonlListener final : public LiveSessionListener {
 public:
  JsonlListener(const TelemetryState& state, OutputFile* sink, std::ostream& err)
      : state_(state), sink_(sink), err_(err) {}

  void RecordStored(RecordListKind list, int index) override {
    if (sink_ == nullptr) return;
    const RecordList& records = list == RecordListKind::Sensor ? state_.SensorRecs : state_.PowerRecs;
    line_.str({});
    WriteRecordLine(list, index, records.at(index), line_);
    Put();
  }
  void BeaconChanged(const std::string& beaconText, const std::string& rxTime) override {
    if (sink_ == nullptr) return;
    line_.str({});
    WriteBeaconLine(beaconText, rxTime, line_);
    Put();
  }
  void RecordingFailed(std::error_code error) override {
    err_ << "kestavon: the recording could not be written: " << error.message()
         << "; frames are no longer recorded\n";
    recordingFailed_ = true;
  }

  bool JsonlFailed() const { return jsonlFailed_; }
  bool RecordingFailedOnce() const { return recordingFailed_; }
  void Put(const std::string& text) {
    if (sink_ != nullptr && !(sink_->Write(text) && sink_->Drain()) && !jsonlFailed_) {
      jsonlFailed_ = true;
      err_ << "kestavon: the JSON Lines could not be written: " << sink_->error().message() << "\n";
      if (onJsonlFailure) onJsonlFailure();
    }
  }
  std::function<void()> onJsonlFailure;

 private:
  void Put() { Put(line_.str()); }

  const TelemetryState& state_;
  OutputFile* sink_;
  std::ostream& err_;
  std::ostringstream line_;
  bool jsonlFailed_ = false;
  bool recordingFailed_ = false;
};

// SIGINT and SIGTERM end the event loop through a pipe the loop watches, the
// one thing a signal handler may safely do.
int signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t wrote = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// The same file by device and inode, or, while neither exists yet, by the
// same full path.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  std::error_code ignored;
  return std::filesystem::weakly_canonical(a, ignored) == std::filesystem::weakly_canonical(b, ignored);
}

}  // namespace

int RunLive(int argc, char** argv, const CommandLine& options, std::ostream& err) {
  HostPort target;
  if (!options.connectTo || !ParseHostPort(*options.connectTo, target)) {
    err << "kestavon: --connect needs HOST:PORT\n";
    return 2;
  }
  QCoreApplication app(argc, argv);
  // A reader that goes away is reported as a failed write, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  if (options.recordPath && options.jsonlPath && *options.jsonlPath != "-" &&
      SameFile(*options.jsonlPath, *options.recordPath)) {
    err << "kestavon: " << *options.jsonlPath << " is the recording and was not overwritten\n";
    return 2;
  }
  std::unique_ptr<LiveRecording> recording;
  if (options.recordPath) {
    std::error_code error;
    recording = LiveRecording::Open(*options.recordPath, error);
    if (!recording) {
      err << "kestavon: cannot record to " << *options.recordPath << ": " << error.message() << "\n";
      return 1;
    }
  }
  std::unique_ptr<OutputFile> sink;
  if (options.jsonlPath) {
    sink = *options.jsonlPath == "-" ? std::make_unique<OutputFile>(STDOUT_FILENO)
                                     : std::make_unique<OutputFile>(*options.jsonlPath);
    if (sink->error()) {
      err << "kestavon: cannot write " << *options.jsonlPath << ": " << sink->error().message() << "\n";
      return 1;
    }
  }

  // The mission archive, beside the recording (which stays the primary
  // copy): a failure to write it is said and the session goes on.
  std::unique_ptr<archive::SqliteArchiveStore> archiveStore;
  if (options.archivePath) {
    if (options.recordPath && SameFile(*options.archivePath, *options.recordPath)) {
      err << "kestavon: " << *options.archivePath << " is the recording; nothing was added\n";
      return 2;
    }
    const archive::Status opened =
        archive::SqliteArchiveStore::Open(*options.archivePath, archive::OpenMode::Adding, archiveStore);
    if (!opened.ok()) {
      err << "kestavon: " << opened.error << "\n";
      return 1;
    }
  }

  TelemetryState state;
  const RegionalForms forms = RegionalForms::FromEnvironment();
  NullWindowLink window;
  std::unique_ptr<archive::ArchiveRecorder> archiveRecorder;
  if (archiveStore) {
    archiveRecorder = std::make_unique<archive::ArchiveRecorder>(*archiveStore, state);
    archiveRecorder->BeginBatch(options.stationName.value_or(""), static_cast<int64_t>(std::time(nullptr)));
  }
  LoadContext ctx{state, forms, window, archiveRecorder.get()};
  JsonlListener listener(state, sink.get(), err);
  // Without a recording, a run whose lines cannot go anywhere has no purpose.
  if (!recording) listener.onJsonlFailure = [] { QCoreApplication::quit(); };
  LiveSession session(ctx, listener);
  session.SetRecording(recording.get());
  TncClient client(session, QString::fromStdString(target.host), target.port);
  const std::string where = client.HostPort().toStdString();
  if (archiveRecorder) archiveRecorder->BeginSource(where);

  QObject::connect(&client, &TncClient::Connected, [&] { err << "kestavon: connected to " << where << "\n"; });
  QObject::connect(&client, &TncClient::Reconnecting, [&](int delayMs) {
    err << "kestavon: " << where << ": " << client.LastError().toStdString() << "; trying again in "
        << delayMs / 1000.0 << " s\n";
  });

  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    err << "kestavon: " << std::strerror(errno) << "\n";
    return 1;
  }
  QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  QTimer syncTimer;
  if (recording) {
    // Twice a second, so that nothing waits longer than a second for the disk.
    QObject::connect(&syncTimer, &QTimer::timeout, [&] {
      if (!recording->failed() && !recording->Sync()) listener.RecordingFailed(recording->error());
    });
    syncTimer.start(500);
  }
  QTimer archiveTimer;
  bool archiveFailureSaid = false;
  const auto sayArchiveFailure = [&] {
    if (archiveRecorder && !archiveRecorder->Failure().ok() && !archiveFailureSaid) {
      archiveFailureSaid = true;
      err << "kestavon: " << archiveRecorder->Failure().error << "; the recording goes on\n";
    }
  };
  if (archiveRecorder) {
    // Every frame is committed within a second of its arrival.
    QObject::connect(&archiveTimer, &QTimer::timeout, [&] {
      archiveRecorder->CommitNow();
      sayArchiveFailure();
    });
    archiveTimer.start(500);
  }
  if (options.durationSeconds) {
    QTimer::singleShot(static_cast<int>(*options.durationSeconds * 1000), &app, &QCoreApplication::quit);
  }

  client.Start();
  app.exec();
  client.Stop();
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);

  int status = 0;
  if (archiveRecorder) {
    archiveRecorder->Finish();
    sayArchiveFailure();
    if (!archiveRecorder->Failure().ok()) status = 1;
    err << "kestavon: " << archive::AddedText(archiveRecorder->Counts()) << "\n";
  }
  if (recording && !recording->failed() && !recording->Sync()) listener.RecordingFailed(recording->error());
  if (listener.RecordingFailedOnce()) status = 1;

  FileSummary summary = session.summary();
  summary.path = where;
  summary.read = client.EverConnected();
  if (!client.EverConnected()) {
    summary.errorText = client.LastError().toStdString();
    err << "kestavon: could not connect to " << where << ": " << summary.errorText << "\n";
    status = 1;
  }
  if (sink) {
    std::ostringstream line;
    WriteSummaryLine(state, {summary}, line);
    listener.Put(line.str());
    const std::error_code committed = sink->Commit();
    if (!listener.JsonlFailed() && committed) {
      err << "kestavon: " << NotWrittenText(*options.jsonlPath, committed) << "\n";
      status = 1;
    }
    if (listener.JsonlFailed()) status = 1;
  } else {
    const FrameCounts& f = summary.frames;
    err << "kestavon: " << where << ": " << f.timestamp << " timestamp, " << f.beacon << " beacon, " << f.sensor
        << " sensor, " << f.power << " power, " << f.other << " other frames\n";
    if (summary.notStoredSensor + summary.notStoredPower > 0) {
      err << "kestavon: not stored (the lists hold " << kRecordCapacity << " records): " << summary.notStoredSensor
          << " sensor, " << summary.notStoredPower << " power frames\n";
    }
  }
  return status;
}

}  // namespace kestavon
