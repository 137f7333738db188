// kestavon --connect with a serial device: a pseudo-terminal made in the
// test process, given to the program by a link in the test's folder.
#include <sys/stat.h>

#include <QProcess>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "pty_pair.h"
#include "qt_wait.h"
#include "reports/test_files.h"
#include "support/frames.h"

namespace kestavon::test {
namespace {

using kestavon::testing::ReadBytes;
using kestavon::testing::TempFolder;
using kestavon::testing::WriteBytes;
using Json = nlohmann::json;

// Splits at '\n' and drops any text after the last newline, so a line the program has only half
// written is not counted; "a\nb" gives {"a"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Keeps the lines whose JSON has a "list" key, which drops beacon, alarm and summary lines; every
// line must be JSON, or parse throws.
std::vector<std::string> RecordLines(const std::string& text) {
  std::vector<std::string> records;
  for (const std::string& line : Lines(text)) {
    if (Json::parse(line).contains("list")) records.push_back(line);
  }
  return records;
}

// The CPU temperature is a little-endian int16 at offset 42 in sixteenths of a degree: 75 °C is
// stored as 1200.
Bytes SensorWithCpuTemp(double celsius) {
  Bytes sensor = SensorFrame();
  PutLE(sensor, 42, static_cast<int16_t>(celsius * 16));
  return Kiss(sensor);
}

class SerialCliTest : public ::testing::Test {
 protected:
  // The temp folder becomes the working folder, so relative arguments such as "limits.conf" are
  // found there.
  void SetUp() override { program.setWorkingDirectory(QString::fromStdString(folder.File(""))); }
  // A program still running after a failed assertion is killed, so no process outlives its test.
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
  // `err` keeps growing across calls, so each wait also searches what earlier waits already read.
  bool WaitForErr(const std::string& text, int timeoutMs = 5000) {
    return WaitUntil(
        [&] {
          err += program.readAllStandardError().toStdString();
          return err.find(text) != std::string::npos;
        },
        timeoutMs);
  }
  bool WaitForLines(size_t count) {
    return WaitUntil([&] {
      out += program.readAllStandardOutput().toStdString();
      return Lines(out).size() >= count;
    });
  }
  // The signal goes straight to the pid; the result is the exit code only for a normal exit, and
  // -1 for a timeout or a crash exit.
  int StopWith(int signal) {
    ::kill(static_cast<pid_t>(program.processId()), signal);
    if (!WaitUntil([this] { return program.state() == QProcess::NotRunning; })) return -1;
    out += program.readAllStandardOutput().toStdString();
    err += program.readAllStandardError().toStdString();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  TempFolder folder;
  QProcess program;
  std::string out;
  std::string err;
};

// The checks of a TCP session, through a pseudo-terminal: record lines as
// stored, alarm lines, the summary, the recording read back, --fail-on.
TEST_F(SerialCliTest, LiveThroughAPseudoTerminalDoesWhatLiveThroughTcpDoes) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const std::string device = folder.File("ttyACM0");
  // The program opens a link in the test folder named like a serial device, which points at the
  // pseudo-terminal.
  std::filesystem::create_symlink(pty.path(), device);
  WriteBytes(folder.File("limits.conf"), "9 - - 60 70\n");
  const std::string recording = folder.File("live.kss");
  Start({"--connect", QString::fromStdString(device), "--baud", "57600", "--jsonl", "-", "--record",
         QString::fromStdString(recording), "--limits", "limits.conf", "--fail-on", "red"});
  ASSERT_TRUE(WaitForErr("kestavon: opened " + device + " at 57600 baud\n")) << err;

  ASSERT_TRUE(pty.Write(Concat({SensorWithCpuTemp(20), Kiss(BeaconFrame("KSTV1 SERIAL BEACON   ")),
                                SensorWithCpuTemp(75), Kiss(PowerFrame())})));
  // Three record lines, the beacon line and the alarm line.
  ASSERT_TRUE(WaitForLines(5)) << out << err;
  // Exit code 3 is what the test expects from --fail-on red once an alarm has reached red.
  EXPECT_EQ(StopWith(SIGTERM), 3) << err;

  const std::vector<std::string> lines = Lines(out);
  // The summary is written only on stop, as the sixth line; record lines are 0, 2 and 4, with the
  // beacon at 1 and the alarm at 3.
  ASSERT_EQ(lines.size(), 6u) << out;
  EXPECT_EQ(Json::parse(lines[1])["beacon"], "KSTV1 SERIAL BEACON   ");
  EXPECT_EQ(Json::parse(lines[3])["limit"]["to"], "red");
  const Json summary = Json::parse(lines[5]);
  EXPECT_EQ(summary["sensor_count"], 2);
  EXPECT_EQ(summary["power_count"], 1);
  // The file entry names the device path as given and counts frames as the file reader does; the
  // one beacon is not counted among the records.
  const Json expectedFile = Json::parse(
      R"({"path":")" + device +
      R"(","reader":"tnc","read":true,"frames":{"timestamp":0,"beacon":1,"sensor":2,"power":1,"other":0},)"
      R"("not_stored":{"sensor":0,"power":0},"unset_clock":0})");
  EXPECT_EQ(summary["files"], Json::array({expectedFile}));
  EXPECT_EQ(summary["limits"][0]["alarm"], "red");

  // Rereading the recording as a file must give exactly the record lines the live run printed.
  QProcess reread;
  reread.start(QStringLiteral(KESTAVON_EXE), {"--jsonl", "-", QString::fromStdString(recording)});
  ASSERT_TRUE(reread.waitForFinished(10000));
  EXPECT_EQ(reread.exitCode(), 0);
  EXPECT_EQ(RecordLines(reread.readAllStandardOutput().toStdString()), RecordLines(out));
}

TEST_F(SerialCliTest, DeviceThatGoesAwayIsReopenedAsSaidAndTheCutFrameIsCounted) {
  const std::string device = folder.File("ttyACM0");
  auto first = std::make_unique<PtyPair>();
  ASSERT_TRUE(first->ok());
  std::filesystem::create_symlink(first->path(), device);
  Start({"--connect", QString::fromStdString(device)});
  ASSERT_TRUE(WaitForErr("kestavon: opened " + device + " at 9600 baud\n")) << err;
  const Bytes cut = Kiss(SensorFrame());
  // Only the first 40 bytes of the sensor frame go out before the device disappears.
  ASSERT_TRUE(first->Write(Concat({Kiss(PowerFrame()), Bytes(cut.begin(), cut.begin() + 40)})));
  // A predicate that is never true makes this a fixed 300 ms of event loop, time for the program
  // to read before the close.
  WaitUntil([] { return false; }, 300);
  first->Close();
  // Removing the link makes the reopen fail with "No such file or directory"; the delay doubles,
  // so a 1 s retry message appears within 4 s.
  std::filesystem::remove(device);
  ASSERT_TRUE(WaitForErr("kestavon: Reopening " + device + "… No such file or directory — trying again in 1 s\n",
                         4000))
      << err;

  PtyPair second;
  ASSERT_TRUE(second.ok());
  std::filesystem::create_symlink(second.path(), device);
  const std::string opened = "kestavon: opened " + device + " at 9600 baud\n";
  ASSERT_TRUE(WaitUntil(
      [&] {
        err += program.readAllStandardError().toStdString();
        // The opened line found at two different positions means the device was opened a second
        // time.
        return err.find(opened) != err.rfind(opened);
      },
      6000))
      << err;
  // The rest of the cut frame comes first and is not decoded; the summary line expects 1 sensor,
  // from the whole frame, and 1 cut frame.
  ASSERT_TRUE(second.Write(Concat({Bytes(cut.begin() + 40, cut.end()), Kiss(SensorFrame())})));
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(StopWith(SIGTERM), 0) << err;
  EXPECT_NE(err.find("kestavon: " + device +
                     ": 0 timestamp, 0 beacon, 1 sensor, 1 power, 0 other frames; 1 frames cut off by the link, "
                     "not decoded\n"),
            std::string::npos)
      << err;
}

TEST_F(SerialCliTest, DeviceNeverPresentEndsWithItsReason) {
  const std::string device = folder.File("rfcomm0");
  // --duration 1.2 bounds the run while the device never appears; the program exits 1 and the
  // summary reports the file as unread, with the open error.
  Start({"--connect", QString::fromStdString(device), "--duration", "1.2", "--jsonl", "-"});
  ASSERT_TRUE(WaitUntil([this] { return program.state() == QProcess::NotRunning; }, 8000));
  out = program.readAllStandardOutput().toStdString();
  err = program.readAllStandardError().toStdString();
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_NE(err.find("kestavon: Reopening " + device + "… No such file or directory — trying again in 0.5 s\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("kestavon: could not open " + device + ": No such file or directory\n"), std::string::npos)
      << err;
  const Json summary = Json::parse(Lines(out).back());
  EXPECT_EQ(summary["files"][0]["read"], false);
  EXPECT_EQ(summary["files"][0]["error"], "No such file or directory");
}

// Each row must end with exit code 2 and stderr starting with the expected text; the "57600x" row
// checks only a prefix.
TEST_F(SerialCliTest, UnusableDeviceOrRateIsRefusedBeforeAnythingIsRead) {
  const std::string capture = folder.File("pass.kss");
  const Bytes frame = Kiss(SensorFrame());
  const std::string content(frame.begin(), frame.end());
  WriteBytes(capture, content);
  const struct {
    QStringList arguments;
    std::string err;
  } rows[] = {
      {{"--connect", QString::fromStdString(capture)},
       "kestavon: --connect: " + capture + " is a regular file, not a serial device; nothing was read\n"},
      {{"--connect", QString::fromStdString(folder.File(""))},
       "kestavon: --connect: " + folder.File("") + " is a folder, not a serial device; nothing was read\n"},
      {{"--connect", "/dev/ttyACM0", "--baud", "1234"},
       "kestavon: --baud needs one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600\n"},
      {{"--connect", "/dev/ttyACM0", "--baud", "57600x"}, "kestavon: --baud needs one of 1200"},
      {{"--connect", "127.0.0.1:8001", "--baud", "57600"}, "kestavon: --baud needs --connect with a serial device\n"},
      {{"--baud", "57600"}, "kestavon: --baud needs --connect with a serial device\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.join(' ').toStdString());
    QProcess run;
    run.start(QStringLiteral(KESTAVON_EXE), row.arguments);
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 2);
    const std::string said = run.readAllStandardError().toStdString();
    EXPECT_EQ(said.rfind(row.err, 0), 0u) << said;
  }
  // The regular file given to --connect is left byte for byte as it was.
  EXPECT_EQ(ReadBytes(capture), content);
}

}  // namespace
}  // namespace kestavon::test
