// kestavon --connect against a server in the test process, on 127.0.0.1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <nlohmann/json.hpp>

#include "qt_wait.h"
#include "reports/test_files.h"
#include "support/frames.h"

namespace kestavon::test {
namespace {

using kestavon::testing::ReadBytes;
using kestavon::testing::TempFolder;
using kestavon::testing::WriteBytes;
using Json = nlohmann::json;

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
  std::vector<std::string> sensor, power;
  for (const std::string& line : Lines(text)) {
    const Json json = Json::parse(line);
    if (!json.contains("list")) continue;
    (json["list"] == "sensor" ? sensor : power).push_back(line);
  }
  sensor.insert(sensor.end(), power.begin(), power.end());
  return sensor;
}

class LiveCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    target = "127.0.0.1:" + QString::number(server.serverPort());
    program.setWorkingDirectory(QString::fromStdString(folder.File("")));
  }
  void TearDown() override {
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
    if (!WaitUntil([this] { return server.hasPendingConnections(); })) return nullptr;
    return server.nextPendingConnection();
  }
  void Send(QTcpSocket* peer, const Bytes& bytes) {
    peer->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    peer->flush();
  }
  // Standard output so far, once it holds `count` lines.
  bool WaitForLines(size_t count) {
    return WaitUntil([&] {
      out += program.readAllStandardOutput().toStdString();
      return Lines(out).size() >= count;
    });
  }
  int StopWith(int signal) {
    ::kill(static_cast<pid_t>(program.processId()), signal);
    if (!WaitUntil([this] { return program.state() == QProcess::NotRunning; })) return -1;
    out += program.readAllStandardOutput().toStdString();
    err = program.readAllStandardError().toStdString();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  TempFolder folder;
  QTcpServer server;
  QString target;
  QProcess program;
  std::string out;
  std::string err;
};

TEST_F(LiveCliTest, RecordLinesComeAsStoredAndTheRecordingGivesTheSameRecords) {
  const std::string recording = folder.File("live.kss");
  Start({"--connect", target, "--jsonl", "-", "--record", QString::fromStdString(recording)});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);

  Send(peer, Kiss(SensorFrame()));
  ASSERT_TRUE(WaitForLines(1)) << "a record line must come before the stop";
  const Json first = Json::parse(Lines(out)[0]);
  EXPECT_EQ(first["list"], "sensor");
  EXPECT_EQ(first["index"], 1);
  EXPECT_EQ(first["rx_time"].get<std::string>().size(), 19u);

  Send(peer, Concat({Kiss(BeaconFrame("KSTV1 LIVE BEACON     ")), Kiss(PowerFrame()),
                     Kiss(SensorFrame({16, 0, 0, 0, 0, 0})), Kiss(Bytes(12, 0x00))}));
  ASSERT_TRUE(WaitForLines(4));
  EXPECT_EQ(StopWith(SIGTERM), 0) << err;

  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 5u) << out;
  const Json beacon = Json::parse(lines[1]);
  EXPECT_EQ(beacon["beacon"], "KSTV1 LIVE BEACON     ");
  EXPECT_EQ(beacon["rx_time"].get<std::string>().size(), 19u);
  const Json summary = Json::parse(lines[4]);
  EXPECT_EQ(summary["sensor_count"], 2);
  EXPECT_EQ(summary["power_count"], 1);
  EXPECT_EQ(summary["beacon"], "KSTV1 LIVE BEACON     ");
  const Json expectedFile = Json::parse(
      R"({"path":")" + target.toStdString() +
      R"(","reader":"tnc","read":true,"frames":{"timestamp":0,"beacon":1,"sensor":2,"power":1,"other":1},)"
      R"("not_stored":{"sensor":0,"power":0},"unset_clock":1})");
  EXPECT_EQ(summary["files"], Json::array({expectedFile}));

  QProcess reread;
  reread.start(QStringLiteral(KESTAVON_EXE), {"--jsonl", "-", QString::fromStdString(recording)});
  ASSERT_TRUE(reread.waitForFinished(10000));
  EXPECT_EQ(reread.exitCode(), 0);
  const std::vector<std::string> fromFile = RecordLines(reread.readAllStandardOutput().toStdString());
  EXPECT_EQ(fromFile.size(), 3u);
  EXPECT_EQ(fromFile, RecordLines(out));
}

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
  const std::string openFiles = "/proc/" + std::to_string(program.processId()) + "/fd";
  const auto linesBeside = [&] {
    std::error_code gone;
    for (const auto& entry : std::filesystem::directory_iterator(openFiles, gone)) {
      const std::string path = std::filesystem::read_symlink(entry.path(), gone).string();
      struct stat info {};
      if (!gone && path.rfind(besidePrefix, 0) == 0 && path != jsonl && ::stat(entry.path().c_str(), &info) == 0 &&
          S_ISREG(info.st_mode) && info.st_size > 0) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil(linesBeside));
  EXPECT_EQ(ReadBytes(jsonl), "earlier\n");
  EXPECT_EQ(StopWith(SIGINT), 0) << err;
  const std::vector<std::string> lines = Lines(ReadBytes(jsonl));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Json::parse(lines[1])["sensor_count"], 1);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.File(""))) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST_F(LiveCliTest, JsonlThatCannotBeWrittenIsSaidAndEndsARunWithoutRecording) {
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
  const QString refused = target;
  server.close();
  Start({"--connect", refused, "--jsonl", "-", "--duration", "1.2"});
  ASSERT_TRUE(WaitUntil([this] { return program.state() == QProcess::NotRunning; }, 8000));
  EXPECT_EQ(program.exitCode(), 1);
  const std::string errText = program.readAllStandardError().toStdString();
  EXPECT_NE(errText.find("could not connect to " + refused.toStdString() + ": Connection refused"), std::string::npos)
      << errText;
  const std::vector<std::string> lines = Lines(program.readAllStandardOutput().toStdString());
  ASSERT_EQ(lines.size(), 1u);
  const Json file = Json::parse(lines[0])["files"][0];
  EXPECT_EQ(file["read"], false);
  EXPECT_EQ(file["error"], "Connection refused");
}

TEST_F(LiveCliTest, DurationEndsAConnectedRunCleanly) {
  Start({"--connect", target, "--duration", "0.5"});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  Send(peer, Kiss(SensorFrame()));
  ASSERT_TRUE(WaitUntil([this] { return program.state() == QProcess::NotRunning; }, 8000));
  EXPECT_EQ(program.exitCode(), 0);
  const std::string errText = program.readAllStandardError().toStdString();
  EXPECT_NE(errText.find("0 timestamp, 0 beacon, 1 sensor, 0 power, 0 other frames"), std::string::npos) << errText;
}

TEST_F(LiveCliTest, ArchivedFramesAreCommittedWhileTheRunGoesOn) {
  const std::string archivePath = folder.File("mission.sqlite");
  Start({"--connect", target, "--archive", QString::fromStdString(archivePath), "--station", "GS9"});
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  Send(peer, Concat({Kiss(SensorFrame()), Kiss(PowerFrame()), Kiss(BeaconFrame("KSTV1 LIVE")), Kiss(Bytes(12, 0))}));
  // Another program sees them in the archive within about a second.
  Json info;
  const bool seen = WaitUntil([&] {
    QProcess query;
    query.start(QStringLiteral(KESTAVON_EXE), {"archive", "info", "--json", "--archive", QString::fromStdString(archivePath)});
    if (!query.waitForFinished(5000) || query.exitCode() != 0) return false;
    info = Json::parse(query.readAllStandardOutput().toStdString());
    return info["frames"] == Json::parse(R"({"sensor":1,"power":1,"beacon":1})");
  }, 5000);
  EXPECT_TRUE(seen) << info;
  EXPECT_EQ(info["stations"], Json::parse(R"(["GS9"])"));
  EXPECT_EQ(StopWith(SIGTERM), 0) << err;
  EXPECT_NE(err.find("added 3 frames (sensor 1, power 1, beacon 1), 0 already in the archive"), std::string::npos)
      << err;
}

struct BadOptions {
  const char* name;
  QStringList arguments;
  const char* message;
};

class LiveCliOptions : public LiveCliTest, public ::testing::WithParamInterface<BadOptions> {};

TEST_P(LiveCliOptions, AreRefusedBeforeAnythingIsWritten) {
  WriteBytes(folder.File("r.kss"), "keep");
  Start(GetParam().arguments);
  ASSERT_TRUE(program.waitForFinished(10000));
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
