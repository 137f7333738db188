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
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/live_options.h"
#include "decode/windows1252.h"
#include "live/live_recording.h"
#include "live/live_session.h"
#include "live/tnc_client.h"
#include "reports/jsonl_export.h"

namespace kestavon {
namespace {

// Standard output, or a temporary file beside the target that becomes the
// target at Finish(). A target that exists and is not a regular file (a
// FIFO, /dev/null) is written directly: renaming over it would replace it.
// Every line is one write, so it is out of the program as soon as it is
// stored.
class LineSink {
 public:
  static std::unique_ptr<LineSink> Open(const std::string& target, std::string& error) {
    if (target == "-") return std::unique_ptr<LineSink>(new LineSink(STDOUT_FILENO, false, {}, {}));
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      if (S_ISDIR(info.st_mode)) {
        error = std::strerror(EISDIR);
        return nullptr;
      }
      // Non-blocking, so a FIFO without a reader is an error, not a hang.
      const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
      }
      ::fcntl(fd, F_SETFL, 0);
      return std::unique_ptr<LineSink>(new LineSink(fd, true, target, {}));
    }
    // A link is followed: the file it names is replaced, the link stays.
    std::error_code noLink;
    const std::string real = std::filesystem::exists(target, noLink)
                                 ? std::filesystem::canonical(target, noLink).string()
                                 : target;
    std::string temp = real + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    ::fchmod(fd, 0644 & ~CurrentUmask());
    return std::unique_ptr<LineSink>(new LineSink(fd, true, real, temp));
  }

  ~LineSink() {
    if (ownsFd_) ::close(fd_);
    if (!temp_.empty() && !finished_) ::unlink(temp_.c_str());
  }

  bool Write(std::string_view line) {
    if (error_ != 0) return false;
    size_t done = 0;
    while (done < line.size()) {
      const ssize_t wrote = ::write(fd_, line.data() + done, line.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        error_ = wrote < 0 ? errno : ENOSPC;
        return false;
      }
      done += static_cast<size_t>(wrote);
    }
    return true;
  }

  // The file is complete: flushed and renamed over the target.
  bool Finish() {
    if (error_ != 0) return false;
    if (temp_.empty()) return true;
    if (::fsync(fd_) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
      error_ = errno;
      return false;
    }
    finished_ = true;
    return true;
  }

  std::string ErrorText() const { return std::strerror(error_); }
  const std::string& target() const { return target_; }

 private:
  LineSink(int fd, bool ownsFd, std::string target, std::string temp)
      : fd_(fd), ownsFd_(ownsFd), target_(std::move(target)), temp_(std::move(temp)) {}
  static mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }

  int fd_;
  bool ownsFd_;
  std::string target_;
  std::string temp_;
  bool finished_ = false;
  int error_ = 0;
};

// Writes the session's news as JSON Lines, one write per line.
class JsonlListener final : public LiveSessionListener {
 public:
  JsonlListener(const TelemetryState& state, LineSink* sink, std::ostream& err)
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
    if (sink_ != nullptr && !sink_->Write(text) && !jsonlFailed_) {
      jsonlFailed_ = true;
      err_ << "kestavon: the JSON Lines could not be written: " << sink_->ErrorText() << "\n";
      if (onJsonlFailure) onJsonlFailure();
    }
  }
  std::function<void()> onJsonlFailure;

 private:
  void Put() { Put(line_.str()); }

  const TelemetryState& state_;
  LineSink* sink_;
  std::ostream& err_;
  std::ostringstream line_;
  bool jsonlFailed_ = false;
  bool recordingFailed_ = false;
};

std::string SummaryLine(const TelemetryState& state, const FileSummary& file, const std::string& error) {
  nlohmann::ordered_json entry;
  entry["path"] = file.path;
  entry["reader"] = "tnc";
  entry["read"] = file.read;
  if (!file.read) entry["error"] = error;
  entry["frames"] = {{"timestamp", file.frames.timestamp}, {"beacon", file.frames.beacon},
                     {"sensor", file.frames.sensor},       {"power", file.frames.power},
                     {"other", file.frames.other}};
  entry["not_stored"] = {{"sensor", file.notStoredSensor}, {"power", file.notStoredPower}};
  entry["unset_clock"] = file.unsetClock;
  nlohmann::ordered_json summary;
  summary["sensor_count"] = state.SensorCount;
  summary["power_count"] = state.PowerCountValue();
  summary["beacon"] = Windows1252ToUtf8(state.BeaconText);
  summary["files"] = nlohmann::ordered_json::array({entry});
  return summary.dump() + "\n";
}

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
  std::unique_ptr<LineSink> sink;
  if (options.jsonlPath) {
    std::string error;
    sink = LineSink::Open(*options.jsonlPath, error);
    if (!sink) {
      err << "kestavon: cannot write " << *options.jsonlPath << ": " << error << "\n";
      return 1;
    }
  }

  TelemetryState state;
  const RegionalForms forms = RegionalForms::FromEnvironment();
  NullWindowLink window;
  LoadContext ctx{state, forms, window};
  JsonlListener listener(state, sink.get(), err);
  // Without a recording, a run whose lines cannot go anywhere has no purpose.
  if (!recording) listener.onJsonlFailure = [] { QCoreApplication::quit(); };
  LiveSession session(ctx, listener);
  session.SetRecording(recording.get());
  TncClient client(session, QString::fromStdString(target.host), target.port);
  const std::string where = client.HostPort().toStdString();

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
  if (options.durationSeconds) {
    QTimer::singleShot(static_cast<int>(*options.durationSeconds * 1000), &app, &QCoreApplication::quit);
  }

  client.Start();
  app.exec();
  client.Stop();
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);

  int status = 0;
  if (recording && !recording->failed() && !recording->Sync()) listener.RecordingFailed(recording->error());
  if (listener.RecordingFailedOnce()) status = 1;

  FileSummary summary = session.summary();
  summary.path = where;
  summary.read = client.EverConnected();
  const std::string connectError = client.LastError().toStdString();
  if (!client.EverConnected()) {
    err << "kestavon: could not connect to " << where << ": " << connectError << "\n";
    status = 1;
  }
  if (sink) {
    listener.Put(SummaryLine(state, summary, connectError));
    if (!listener.JsonlFailed() && !sink->Finish()) {
      err << "kestavon: " << sink->target() << " could not be written: " << sink->ErrorText() << "\n";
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
