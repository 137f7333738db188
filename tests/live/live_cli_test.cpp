// kestavon --connect against a server in the test process, on 127.0.0.1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "forward/sids_endpoint.h"
#include "live/live_session.h"
#include "qt_wait.h"
#include "reports/test_files.h"
#include "support/frames.h"

namespace kestavon::test {
namespace {

using kestavon::testing::ReadBytes;
using kestavon::testing::TempFolder;
using kestavon::testing::WriteBytes;
using Json = nlohmann::json;

// Splits text at each newline into its complete lines. Text after the last newline is left out, so
// "a\nb" gives just "a" and an empty text gives no lines. Callers can therefore count only the
// lines the program has finished writing.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The record lines of a JSON Lines text, sensor list first then power, as
// the file reading writes them.
std::vector<std::string> RecordLines(const std::string& text) {
  // Each line must be JSON, because a line that is not makes parse throw.
  std::vector<std::string> sensor, power;
  for (const std::string& line : Lines(text)) {
    const Json json = Json::parse(line);
    // Lines without a "list" key, such as the summary, are skipped. Any list value other than
    // "sensor" is taken as power.
    if (!json.contains("list")) continue;
    (json["list"] == "sensor" ? sensor : power).push_back(line);
  }
  // Sensor lines come first, then power lines, each in the order read. This lets live output and a
  // reread of the recording compare equal as whole vectors.
  sensor.insert(sensor.end(), power.begin(), power.end());
  return sensor;
}

// Each test gets a fresh temporary folder as the program's working directory, so relative names in
// arguments resolve inside it. It also gets a local server that the program under test connects to
// with --connect.
class LiveCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port; target then names it as HOST:PORT.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    target = "127.0.0.1:" + QString::number(server.serverPort());
    program.setWorkingDirectory(QString::fromStdString(folder.File("")));
  }
  void TearDown() override {
    // Only a program still running is killed and waited for, so no child outlives a test that
    // failed early.
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
  }
  void Start(QStringList arguments) {
    program.start(QStringLiteral(KESTAVON_EXE), arguments);
    ASSERT_TRUE(program.waitForStarted(5000));
  }
  QTcpSocket* Accept() {
    // Returns nullptr when no connection comes within WaitUntil's time limit, which each test
    // turns into a failed ASSERT_NE.
    if (!WaitUntil([this] { return server.hasPendingConnections(); })) return nullptr;
    return server.nextPendingConnection();
  }
  void Send(QTcpSocket* peer, const Bytes& bytes) {
    // flush writes as much as it can at once rather than leaving the bytes for a later event-loop
    // turn.
    peer->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    peer->flush();
  }
  // Standard output so far, once it holds `count` lines.
  bool WaitForLines(size_t count) {
    return WaitUntil([&] {
      // readAllStandardOutput drains what has arrived, so each call appends to out. out keeps
      // everything across calls for the checks made after the stop.
      out += program.readAllStandardOutput().toStdString();
      return Lines(out).size() >= count;
    });
  }
  // Sends the signal directly, so the program sees SIGINT or SIGTERM as it would from a user.
  // Returns -1 when it does not stop in time or ends by a signal; otherwise it returns its exit
  // status.
  int StopWith(int signal) {
    ::kill(static_cast<pid_t>(program.processId()), signal);
    if (!WaitUntil([this] { return program.state() == QProcess::NotRunning; })) return -1;
    // Output still in the pipe at exit is read here so that out holds the summary line too. err is
    // replaced, not appended.
    out += program.readAllStandardOutput().toStdString();
    err = program.readAllStandardError().toStdString();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  // Declared first, so it is destroyed after every other member.
  TempFolder folder;
  QTcpServer server;
  QString target;
  QProcess program;
  // out collects all standard output read so far; err holds standard error once StopWith has run.
  std::string out;
  std::string err;
};

// One run both prints record lines and writes a recording. A second run that reads the recording
// must give the same sensor and power records in the same order.
TEST_F(LiveCliTest, RecordLinesComeAsStoredAndTheRecordingGivesTheSameRecords) {
  const std::string recording = folder.File("live.kss");
  Start({"--connect", target, "--jsonl", "-", "--record", QString::fromStdString(recording)});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);

  Send(peer, Kiss(SensorFrame()));
  // One sensor frame must already give its line while the run goes on, not only at the stop.
  ASSERT_TRUE(WaitForLines(1)) << "a record line must come before the stop";
  const Json first = Json::parse(Lines(out)[0]);
  EXPECT_EQ(first["list"], "sensor");
  EXPECT_EQ(first["index"], 1);
  // The receive time is a 19-character text.
  EXPECT_EQ(first["rx_time"].get<std::string>().size(), 19u);

  // These frames add three lines: beacon, power and sensor. The twelve zero bytes give no line;
  // the summary counts them under "other".
  Send(peer, Concat({Kiss(BeaconFrame("KSTV1 LIVE BEACON     ")), Kiss(PowerFrame()),
                     Kiss(SensorFrame({16, 0, 0, 0, 0, 0})), Kiss(Bytes(12, 0x00))}));
  ASSERT_TRUE(WaitForLines(4));
  EXPECT_EQ(StopWith(SIGTERM), 0) << err;

  const std::vector<std::string> lines = Lines(out);
  // Four record lines, then the summary as the last line.
  ASSERT_EQ(lines.size(), 5u) << out;
  const Json beacon = Json::parse(lines[1]);
  EXPECT_EQ(beacon["beacon"], "KSTV1 LIVE BEACON     ");
  EXPECT_EQ(beacon["rx_time"].get<std::string>().size(), 19u);
  const Json summary = Json::parse(lines[4]);
  EXPECT_EQ(summary["sensor_count"], 2);
  EXPECT_EQ(summary["power_count"], 1);
  EXPECT_EQ(summary["beacon"], "KSTV1 LIVE BEACON     ");
  // The file entry names the connection target as its path; its frame counts include the one frame
  // under "other".
  const Json expectedFile = Json::parse(
      R"({"path":")" + target.toStdString() +
      R"(","reader":"tnc","read":true,"frames":{"timestamp":0,"beacon":1,"sensor":2,"power":1,"other":1},)"
      R"("not_stored":{"sensor":0,"power":0},"unset_clock":1})");
  EXPECT_EQ(summary["files"], Json::array({expectedFile}));

  QProcess reread;
  // The reread is a plain file run with no --connect and the recording as its input.
  reread.start(QStringLiteral(KESTAVON_EXE), {"--jsonl", "-", QString::fromStdString(recording)});
  ASSERT_TRUE(reread.waitForFinished(10000));
  EXPECT_EQ(reread.exitCode(), 0);
  const std::vector<std::string> fromFile = RecordLines(reread.readAllStandardOutput().toStdString());
  // Two sensor records and one power record. Beacon lines carry no "list" key and are left out on
  // both sides.
  EXPECT_EQ(fromFile.size(), 3u);
  EXPECT_EQ(fromFile, RecordLines(out));
}

// The old target keeps its content until the stop and is then replaced by the complete output.
TEST_F(LiveCliTest, JsonlFileReplacesTheOldOneOnlyWhenComplete) {
  const std::string jsonl = folder.File("live.jsonl");
  WriteBytes(jsonl, "earlier\n");
  Start({"--connect", target, "--jsonl", QString::fromStdString(jsonl)});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  Send(peer, Kiss(SensorFrame()));
  // The record line is out in a file beside the target, which stays as it was.
  // That file may have no name until the end, so it is found among the files
  // the program holds open.
  const std::string besidePrefix = folder.File("");
  // Each entry under /proc/PID/fd is a symlink to a file the process holds open. This finds the
  // file whether or not it has a name in the folder.
  const std::string openFiles = "/proc/" + std::to_string(program.processId()) + "/fd";
  const auto linesBeside = [&] {
    // The error_code overloads keep a descriptor that closes mid-scan from throwing. A failed
    // read_symlink sets gone, and the entry is skipped.
    std::error_code gone;
    for (const auto& entry : std::filesystem::directory_iterator(openFiles, gone)) {
      const std::string path = std::filesystem::read_symlink(entry.path(), gone).string();
      struct stat info {};
      // stat on the /proc entry follows the link to the open file itself, so st_size is what has
      // been written so far. A non-empty regular file in the folder other than the target means
      // the line is out.
      if (!gone && path.rfind(besidePrefix, 0) == 0 && path != jsonl && ::stat(entry.path().c_str(), &info) == 0 &&
          S_ISREG(info.st_mode) && info.st_size > 0) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil(linesBeside));
  // While the line sits beside it, the target still holds only what it held before.
  EXPECT_EQ(ReadBytes(jsonl), "earlier\n");
  EXPECT_EQ(StopWith(SIGINT), 0) << err;
  const std::vector<std::string> lines = Lines(ReadBytes(jsonl));
  // The record line and the summary; the old "earlier" line is gone.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Json::parse(lines[1])["sensor_count"], 1);
  std::size_t files = 0;
  // Only the target remains in the working directory.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.File(""))) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST_F(LiveCliTest, JsonlThatCannotBeWrittenIsSaidAndEndsARunWithoutRecording) {
  // Every write to /dev/full fails with ENOSPC, so the first record line cannot be written. The
  // run must then end by itself with status 1 and the system's error text.
  Start({"--connect", target, "--jsonl", "/dev/full"});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  Send(peer, Kiss(SensorFrame()));
  ASSERT_TRUE(WaitUntil([this] { return program.state() == QProcess::NotRunning; }));
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_NE(program.readAllStandardError().toStdString().find("could not be written: No space left on device"),
            std::string::npos);
}

TEST_F(LiveCliTest, JsonlToAFifoIsWrittenThroughAndTheFifoStays) {
  const std::string fifo = folder.File("lines");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Start({"--connect", target, "--jsonl", QString::fromStdString(fifo)});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  Send(peer, Kiss(SensorFrame()));
  std::string got;
  ASSERT_TRUE(WaitUntil([&] {
    char buffer[4096];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
    return got.find('\n') != std::string::npos;
  }));
  EXPECT_EQ(Json::parse(Lines(got)[0])["list"], "sensor");
  EXPECT_EQ(StopWith(SIGTERM), 0) << err;
  ::close(reader);
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(LiveCliTest, NeverConnectingEndsWithStatusOneAndSaysWhy) {
  // The port is kept but the server is closed, so a connection to it is refused.
  const QString refused = target;
  server.close();
  Start({"--connect", refused, "--jsonl", "-", "--duration", "1.2"});
  // The run must end on its own, within 8 s.
  ASSERT_TRUE(WaitUntil([this] { return program.state() == QProcess::NotRunning; }, 8000));
  EXPECT_EQ(program.exitCode(), 1);
  const std::string errText = program.readAllStandardError().toStdString();
  EXPECT_NE(errText.find("could not connect to " + refused.toStdString() + ": Connection refused"), std::string::npos)
      << errText;
  // Standard output holds only the summary. Its file entry carries the refusal in place of frame
  // counts.
  const std::vector<std::string> lines = Lines(program.readAllStandardOutput().toStdString());
  ASSERT_EQ(lines.size(), 1u);
  const Json file = Json::parse(lines[0])["files"][0];
  EXPECT_EQ(file["read"], false);
  EXPECT_EQ(file["error"], "Connection refused");
}

TEST_F(LiveCliTest, DurationEndsAConnectedRunCleanly) {
  // Without --jsonl the frame counts come on standard error. The run ends by its duration, with no
  // signal, and with status 0.
  Start({"--connect", target, "--duration", "0.5"});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  Send(peer, Kiss(SensorFrame()));
  ASSERT_TRUE(WaitUntil([this] { return program.state() == QProcess::NotRunning; }, 8000));
  EXPECT_EQ(program.exitCode(), 0);
  const std::string errText = program.readAllStandardError().toStdString();
  EXPECT_NE(errText.find("0 timestamp, 0 beacon, 1 sensor, 0 power, 0 other frames"), std::string::npos) << errText;
}

// A recording that does not exist yet is as much the recording as one that
// does: its JSON Lines would replace every frame of it at the stop.
TEST_F(LiveCliTest, JsonlOverANewRecordingIsRefusedInEverySpelling) {
  // link points to real/sub. Resolved through the file system, link/.. is real; read as text, it
  // is the working directory itself.
  std::filesystem::create_directories(folder.File("real/sub"));
  std::filesystem::create_directory_symlink(folder.File("real/sub"), folder.File("link"));
  struct Case {
    std::string record;
    std::string jsonl;
  };
  // Each pair names one file. "./new.kss" and the absolute path are both new.kss.
  // "link/../new.kss" resolves to real/new.kss, and so does "real//./new.kss". Neither file exists
  // yet, so the match must come from the names alone.
  for (const Case& c : {Case{"new.kss", "./new.kss"}, Case{"new.kss", folder.File("new.kss")},
                        Case{"real/new.kss", "link/../new.kss"}, Case{"link/../new.kss", "real//./new.kss"}}) {
    SCOPED_TRACE(c.record + " / " + c.jsonl);
    // The same QProcess is reused; each Start comes after the previous run has finished.
    Start({"--connect", target, "--record", QString::fromStdString(c.record), "--jsonl",
           QString::fromStdString(c.jsonl)});
    // The run is refused with status 2 before it connects, and it creates neither file.
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_NE(program.readAllStandardError().toStdString().find(" is the recording and was not overwritten"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.kss")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("real/new.kss")));
    EXPECT_FALSE(server.hasPendingConnections());
  }
}

// A JSON Lines name that can never be created fails before the session
// starts, not at its stop after every line was kept for it.
TEST_F(LiveCliTest, AJsonlNameThatCannotBeCreatedFailsAtTheStart) {
  // The name is 262 bytes, over the 255-byte limit that common Linux file systems put on one name,
  // so creating it fails with ENAMETOOLONG.
  const std::string name = std::string(256, 'n') + ".jsonl";
  Start({"--connect", target, "--jsonl", QString::fromStdString(name)});
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_NE(program.readAllStandardError().toStdString().find("cannot write " + name + ": File name too long\n"),
            std::string::npos);
  // The refusal comes before the session, so no connection reaches the server.
  EXPECT_FALSE(server.hasPendingConnections());
}

TEST_F(LiveCliTest, StandardOutputIntoTheRecordingIsRefused) {
  const std::string recording = folder.File("r.kss");
  const Bytes earlier = Kiss(SensorFrame());
  WriteBytes(recording, std::string(earlier.begin(), earlier.end()));
  // The run's standard output is the recording itself, opened for appending, so JSON lines written
  // there would land among the recorded frames.
  program.setStandardOutputFile(QString::fromStdString(recording), QIODevice::Append);
  Start({"--connect", target, "--record", "r.kss", "--jsonl", "-"});
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_EQ(program.readAllStandardError().toStdString(),
            "kestavon: standard output is the input file and was not overwritten\n");
  // The file still holds only the earlier frame.
  EXPECT_EQ(ReadBytes(recording), std::string(earlier.begin(), earlier.end()));
  EXPECT_FALSE(server.hasPendingConnections());
}

// A listener whose queue of unaccepted connections is full takes no more:
// the system drops the next connection's SYN, so that attempt stays
// unanswered.
class UnansweringListener {
 public:
  // Binds to a system-chosen loopback port with a backlog of 0, then opens non-blocking
  // connections until one does not complete at once. The first that returns nonzero is left
  // waiting and sets port_. If setup fails or all eight connect, port_ stays 0.
  UnansweringListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // getsockname fills in the port that the system chose for the bind to port 0.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    for (int i = 0; i < 8; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      // Every filler stays open until destruction; closing one would free a place in the queue.
      fillers_.push_back(fd);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        port_ = ntohs(address.sin_port);  // this one was not answered: the queue is full
        return;
      }
    }
  }
  ~UnansweringListener() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  // 0 when no full listener could be made.
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  uint16_t port_ = 0;
};

TEST_F(LiveCliTest, StopDuringTheFirstUnansweredAttemptSaysSo) {
  UnansweringListener silent;
  // Without a listener that leaves an attempt hanging, this test cannot run.
  ASSERT_NE(silent.port(), 0) << "no listener that leaves a connection unanswered";
  const std::string where = "127.0.0.1:" + std::to_string(silent.port());
  Start({"--connect", QString::fromStdString(where), "--jsonl", "-"});
  // Well within the first attempt's 5 s.
  WaitUntil([] { return false; }, 700);
  // A stop in the middle of an attempt ends with status 1 and this exact message. The summary
  // still comes, with the file marked unread.
  EXPECT_EQ(StopWith(SIGINT), 1) << err;
  EXPECT_EQ(err, "kestavon: " + where + ": stopped before a connection was made\n");
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 1u) << out;
  const Json file = Json::parse(lines[0])["files"][0];
  EXPECT_EQ(file["read"], false);
  EXPECT_EQ(file["error"], "stopped before a connection was made");
}

// Receiving, stamping and recording never wait for the reader of the JSON
// Lines. Standard output is a pipe nobody reads while a flood comes in four
// bursts a second apart: the recording gets every frame, each with the time
// it came, before a byte of standard output is read; the lines that did not
// fit the queue are dropped, and the summary and standard error say how many.
TEST_F(LiveCliTest, StandardOutputNobodyReadsCostsLinesNeverFrames) {
  // QProcess would read standard output itself, so the program is started with fork and exec, with
  // its standard output on a raw pipe that the test leaves unread.
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const std::string recording = folder.File("flood.kss");
  const std::string errPath = folder.File("err.txt");
  const std::string where = target.toStdString();
  const pid_t pid = ::fork();
  // In the child, dup2 makes new descriptors without FD_CLOEXEC, so stdout and stderr survive exec
  // while the originals close. _exit(127) ends a child whose exec failed without running the
  // test's cleanup.
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(errFd, STDERR_FILENO);
    ::execl(KESTAVON_EXE, KESTAVON_EXE, "--connect", where.c_str(), "--record", recording.c_str(), "--jsonl", "-",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  ::close(pipeFds[1]);
  // The parent's write end is already closed, so a read returns 0 only after the program's copy
  // closes too.
  const int readEnd = pipeFds[0];
  // The program is ended and the pipe closed however the test leaves.
  struct Reaper {
    pid_t pid;
    int fd;
    bool reaped = false;
    // Runs on any early return from an ASSERT: an unreaped child is killed and waited for. The
    // read end is closed in either case.
    ~Reaper() {
      if (!reaped) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
      ::close(fd);
    }
  } reaper{pid, readEnd};
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);

  // Two record lines and ten beacon lines (the text alternates) a dozen
  // frames: some 12 MB of lines in all, past the queue and the pipe.
  constexpr int kBursts = 4;
  // Each round is 12 frames: sensor, power and ten beacons alternating between A and B, so every
  // beacon's text differs from the one before. 2500 rounds give 30000 frames a burst.
  constexpr int kRoundsPerBurst = 2500;
  const Bytes beacons[2] = {Kiss(BeaconFrame("KSTV1 FLOOD BEACON A  ")), Kiss(BeaconFrame("KSTV1 FLOOD BEACON B  "))};
  Bytes burst;
  for (int round = 0; round < kRoundsPerBurst; ++round) {
    const Bytes records = Concat({Kiss(SensorFrame()), Kiss(PowerFrame())});
    burst.insert(burst.end(), records.begin(), records.end());
    for (int b = 0; b < 10; ++b) burst.insert(burst.end(), beacons[b % 2].begin(), beacons[b % 2].end());
  }
  constexpr long long kFramesPerBurst = kRoundsPerBurst * 12;
  constexpr long long kStampFrame = 1 + 1 + 19 + 1;  // FEND, 9, the time, FEND
  using Clock = std::chrono::system_clock;
  std::vector<std::pair<std::string, std::string>> sent;  // earliest and latest stamp each burst may have
  for (int b = 0; b < kBursts; ++b) {
    const auto start = Clock::now();
    Send(peer, burst);
    // The wait ends once the socket has handed every byte to the system. The window then runs from
    // before the first byte to two seconds after the last, which leaves room for frames still in
    // transit.
    ASSERT_TRUE(WaitUntil([&] { return peer->bytesToWrite() == 0; }, 10000));
    sent.emplace_back(UtcStampText(start), UtcStampText(Clock::now() + std::chrono::seconds(2)));
    // Bursts start about a second apart; this wait gives up after 1.5 s.
    WaitUntil([&] { return Clock::now() - start >= std::chrono::seconds(1); }, 1500);
  }
  // Each frame is recorded behind its own 22-byte stamp frame, so the total is 4 × (burst bytes +
  // 30000 × 22). Reaching it while standard output is unread shows that recording does not wait
  // for the reader.
  const long long expectedBytes = kBursts * (static_cast<long long>(burst.size()) + kFramesPerBurst * kStampFrame);
  const auto recorded = [&] {
    std::error_code gone;
    // If the file does not exist yet, the error_code overload returns (uintmax_t)-1, which becomes
    // -1 here instead of a throw.
    return static_cast<long long>(std::filesystem::file_size(recording, gone));
  };
  ASSERT_TRUE(WaitUntil([&] { return recorded() == expectedBytes; }, 20000))
      << recorded() << " of " << expectedBytes << " bytes recorded while standard output was not read";

  // Each frame's receive time is the time its burst was sent.
  const std::string bytes = ReadBytes(recording);
  std::string stamp;
  long long frame = 0;
  // Splits the recording at each 0xC0. A segment that starts with 9 is a stamp and holds the time
  // for the frames after it. Any other non-empty segment is a frame, checked against the window of
  // burst frame / 30000. Empty segments between adjacent 0xC0 bytes are skipped.
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find('\xC0', at);
    if (end == std::string::npos) break;
    if (end > at && bytes[at] == '\x09') {
      stamp = bytes.substr(at + 1, end - at - 1);
    } else if (end > at) {
      const auto& [earliest, latest] = sent.at(static_cast<size_t>(frame / kFramesPerBurst));
      if (stamp < earliest || stamp > latest) {
        ADD_FAILURE() << "frame " << frame << " stamped " << stamp << ", sent between " << earliest << " and "
                      << latest;
        break;
      }
      ++frame;
    }
    at = end + 1;
  }
  // All 4 × 30000 = 120000 frames were checked.
  EXPECT_EQ(frame, kBursts * kFramesPerBurst);

  // Now the reader comes back and the run stops.
  ::kill(pid, SIGTERM);
  // After SIGTERM the pipe is drained until read returns 0, which comes once the program has
  // exited and its standard output is closed.
  std::string text;
  ASSERT_TRUE(WaitUntil(
      [&] {
        char buffer[65536];
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got > 0) text.append(buffer, static_cast<size_t>(got));
        return got == 0;
      },
      30000));
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  reaper.reaped = true;
  ASSERT_TRUE(WIFEXITED(status));
  // Here, where lines were dropped, the run ends with status 1.
  EXPECT_EQ(WEXITSTATUS(status), 1);

  const std::vector<std::string> lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  // Lines are dropped only whole: every line that reached the pipe parses as JSON.
  for (const std::string& line : lines) ASSERT_TRUE(Json::accept(line)) << "not a whole line: " << line;
  const Json summary = Json::parse(lines.back());
  ASSERT_TRUE(summary.contains("jsonl_dropped")) << lines.back();
  const long long dropped = summary["jsonl_dropped"];
  EXPECT_GT(dropped, 0);
  // Each list counts kRecordCapacity records, out of 4 × 2500 = 10000 of each kind sent.
  EXPECT_EQ(summary["sensor_count"], kRecordCapacity);
  EXPECT_EQ(summary["power_count"], kRecordCapacity);
  // 4 × 2500 × 10 = 100000 beacons, each a change because the texts alternate.
  const long long beaconChanges = kBursts * kRoundsPerBurst * 10;
  EXPECT_EQ(summary["files"][0]["frames"]["beacon"], beaconChanges);
  // Each line the run produced was either read or counted as dropped. The lines read, less the
  // summary, plus the dropped count equal both record lists plus every beacon line.
  EXPECT_EQ(static_cast<long long>(lines.size() - 1) + dropped, 2LL * kRecordCapacity + beaconChanges);
  const std::string errText = ReadBytes(errPath);
  EXPECT_NE(errText.find("kestavon: standard output is not read fast enough"), std::string::npos) << errText;
  EXPECT_NE(errText.find("kestavon: " + std::to_string(dropped) +
                         " JSON lines were dropped: standard output was not read fast enough\n"),
            std::string::npos)
      << errText;
}

// Frames must reach the archive while the run goes on, as seen by a separate kestavon process, not
// only at the stop.
TEST_F(LiveCliTest, ArchivedFramesAreCommittedWhileTheRunGoesOn) {
  const std::string archivePath = folder.File("mission.sqlite");
  Start({"--connect", target, "--archive", QString::fromStdString(archivePath), "--station", "GS9"});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  // The twelve zero bytes are a frame outside sensor, power and beacon, so the archive holds
  // three.
  Send(peer, Concat({Kiss(SensorFrame()), Kiss(PowerFrame()), Kiss(BeaconFrame("KSTV1 LIVE")), Kiss(Bytes(12, 0))}));
  // Another program sees them in the archive within about a second.
  Json info;
  const bool seen = WaitUntil([&] {
    // A fresh process on each try, so each one reads the archive from disk.
    QProcess query;
    query.start(QStringLiteral(KESTAVON_EXE), {"archive", "info", "--json", "--archive", QString::fromStdString(archivePath)});
    if (!query.waitForFinished(5000) || query.exitCode() != 0) return false;
    info = Json::parse(query.readAllStandardOutput().toStdString());
    return info["frames"] == Json::parse(R"({"sensor":1,"power":1,"beacon":1})");
  }, 5000);
  EXPECT_TRUE(seen) << info;
  // The station given by --station is listed in the archive.
  EXPECT_EQ(info["stations"], Json::parse(R"(["GS9"])"));
  EXPECT_EQ(StopWith(SIGTERM), 0) << err;
  EXPECT_NE(err.find("added 3 frames (sensor 1, power 1, beacon 1), 0 already in the archive"), std::string::npos)
      << err;
}

TEST_F(LiveCliTest, FramesRecordedAreForwardedAsTheyCome) {
  SidsEndpoint endpoint;
  endpoint.version = QStringLiteral(KESTAVON_VERSION);
  qputenv("KESTAVON_FORWARD_BACKOFF_MS", "20");  // a failed try waits 20 ms, not 5 s
  // The backoff variable is set before Start, so the child inherits it with the rest of the test's
  // environment.
  const std::string archivePath = folder.File("mission.sqlite");
  Start({"--connect", target, "--archive", QString::fromStdString(archivePath), "--forward", endpoint.Url().toString(),
         "--callsign", "DL0ABC", "--latitude", "49.73145", "--longitude", "8.95564", "--norad", "99999"});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  Send(peer, Concat({Kiss(SensorFrame()), Kiss(PowerFrame())}));
  // Two frames first and then a third, so forwarding is shown to follow the frames as they come.
  EXPECT_TRUE(WaitUntil([&] { return endpoint.successesByFrame.size() == 2; }, 10000));
  Send(peer, Kiss(BeaconFrame("KSTV1 LIVE")));
  EXPECT_TRUE(WaitUntil([&] { return endpoint.successesByFrame.size() == 3; }, 10000));
  // The outbox knows them delivered (a later forward sends nothing) once the
  // run has read the server's answers, a moment after the server sent them;
  // a run stopped before that sends such a frame again next time.
  const auto status = [&] {
    QProcess query;
    query.start(QStringLiteral(KESTAVON_EXE), {"forward", "--status", "--archive", QString::fromStdString(archivePath)});
    return query.waitForFinished(10000) ? query.readAllStandardOutput().toStdString() : std::string();
  };
  // status() output must begin with this line; rfind(x, 0) == 0 is a prefix test.
  const std::string delivered = endpoint.Url().toString().toStdString() + ": delivered 3, waiting 0, refused 0";
  EXPECT_TRUE(WaitUntil([&] { return status().rfind(delivered, 0) == 0; }, 10000)) << status();
  EXPECT_EQ(StopWith(SIGTERM), 0) << err;
  EXPECT_TRUE(endpoint.wrong.isEmpty()) << endpoint.wrong.join(' ').toStdString();
  // Each frame reached the endpoint exactly once.
  for (const auto& [frame, successes] : endpoint.successesByFrame) EXPECT_EQ(successes, 1) << frame.toStdString();
  // After the stop the outbox still counts all three as delivered.
  EXPECT_EQ(status().rfind(delivered, 0), 0u) << status();
  qunsetenv("KESTAVON_FORWARD_BACKOFF_MS");
}

// The default archive of a user who never archived anything: its folder is
// made, as `kestavon archive add` makes it.
TEST_F(LiveCliTest, ALiveRunMakesTheDefaultArchivesFolder) {
  const std::string home = folder.File("home");
  std::filesystem::create_directory(home);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // HOME points into the temporary folder, and XDG_DATA_HOME is removed so that the default path
  // lies under HOME/.local/share. None of its folders exist yet.
  environment.insert(QStringLiteral("HOME"), QString::fromStdString(home));
  environment.remove(QStringLiteral("XDG_DATA_HOME"));
  program.setProcessEnvironment(environment);
  const std::string archivePath = home + "/.local/share/kestavon/archive.sqlite";
  Start({"--connect", target, "--archive", QString::fromStdString(archivePath)});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  Send(peer, Concat({Kiss(SensorFrame()), Kiss(PowerFrame())}));
  // The file is there from the start; the frames are in once another
  // program sees them.
  EXPECT_TRUE(WaitUntil([&] {
    if (!std::filesystem::exists(archivePath)) return false;
    QProcess query;
    // The query uses the same environment as the run.
    query.setProcessEnvironment(environment);
    query.start(QStringLiteral(KESTAVON_EXE), {"archive", "info", "--json", "--archive", QString::fromStdString(archivePath)});
    if (!query.waitForFinished(5000) || query.exitCode() != 0) return false;
    return Json::parse(query.readAllStandardOutput().toStdString())["frames"] ==
           Json::parse(R"({"sensor":1,"power":1,"beacon":0})");
  }, 5000));
  EXPECT_EQ(StopWith(SIGTERM), 0) << err;
  EXPECT_NE(err.find("added 2 frames (sensor 1, power 1, beacon 0), 0 already in the archive"), std::string::npos)
      << err;
  // The archive remains a regular file after the stop.
  EXPECT_TRUE(std::filesystem::is_regular_file(archivePath));
}

// One refused command line. name becomes the test-name suffix, and message is a part that standard
// error must contain.
struct BadOptions {
  const char* name;
  QStringList arguments;
  const char* message;
};

class LiveCliOptions : public LiveCliTest, public ::testing::WithParamInterface<BadOptions> {};

TEST_P(LiveCliOptions, AreRefusedBeforeAnythingIsWritten) {
  // r.kss gets known content, which must be unchanged after a refused run, even where an option
  // names that file.
  WriteBytes(folder.File("r.kss"), "keep");
  Start(GetParam().arguments);
  ASSERT_TRUE(program.waitForFinished(10000));
  // Every refusal here ends with status 2 and comes before any connection.
  EXPECT_EQ(program.exitCode(), 2);
  EXPECT_NE(program.readAllStandardError().toStdString().find(GetParam().message), std::string::npos);
  EXPECT_EQ(ReadBytes(folder.File("r.kss")), "keep");
  EXPECT_FALSE(server.hasPendingConnections());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LiveCliOptions,
    ::testing::Values(
        BadOptions{"RecordWithoutConnect", {"--record", "r.kss", "x.kss"}, "need --connect"},
        BadOptions{"ArchiveWithoutConnect", {"--archive", "a.sqlite", "x.kss"}, "need --connect"},
        BadOptions{"StationWithoutArchive", {"--connect", "localhost:8001", "--station", "GS"}, "--station needs --archive"},
        BadOptions{"StationWithALineBreak",
                   {"--connect", "localhost:8001", "--archive", "a.sqlite", "--station", "GS\n1"},
                   "--station: the station name holds control characters"},
        BadOptions{"ForwardWithoutArchive",
                   {"--connect", "localhost:8001", "--forward", "http://127.0.0.1:1/"},
                   "--forward needs --archive"},
        BadOptions{"ShareWithoutArchive",
                   {"--connect", "localhost:8001", "--share", "postgresql://db/team"},
                   "--share needs --archive: the frames wait in the station's archive"},
        BadOptions{"ShareWithoutConnect", {"--share", "postgresql://db/team", "x.kss"}, "--share needs --connect"},
        BadOptions{"ShareIntoItself",
                   {"--connect", "localhost:8001", "--archive", "a.sqlite", "--share", "a.sqlite"},
                   "--share names the station's own archive"},
        BadOptions{"CallsignWithoutForward",
                   {"--connect", "localhost:8001", "--archive", "a.sqlite", "--callsign", "DL0ABC"},
                   "go with --forward"},
        BadOptions{"NoPort", {"--connect", "localhost"}, "HOST:PORT"},
        BadOptions{"PortOutOfRange", {"--connect", "localhost:70000"}, "HOST:PORT"},
        BadOptions{"FilesWithConnect", {"--connect", "localhost:8001", "r.kss"}, "reads no files"},
        BadOptions{"ZeroDuration", {"--connect", "localhost:8001", "--duration", "0"}, "--duration"},
        BadOptions{"JsonlOverRecording",
                   {"--connect", "localhost:8001", "--record", "r.kss", "--jsonl", "r.kss"},
                   "is the recording"}),
    [](const ::testing::TestParamInfo<BadOptions>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestavon::test
