// kestavon --connect with alerts: the command and the web hook (an HTTP
// server in the test process) receive each rise, the gathered changes at
// the end, and never a frame's text as shell code.
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "qt_wait.h"
#include "reports/test_files.h"
#include "support/frames.h"
#include "support/http_test_server.h"

namespace kestavon::test {
namespace {

using kestavon::testing::ReadBytes;
using kestavon::testing::TempFolder;
using kestavon::testing::WriteBytes;
using Json = nlohmann::json;

// Writes the CPU temperature at byte 42 of a sensor frame as a little-endian int16 in sixteenths
// of a degree: 75 °C is 1200. With limits.conf's "9 - - 60 70", 20 is green, 65 yellow and 75 red.
Bytes SensorWithCpuTemp(double celsius) {
  Bytes sensor = SensorFrame();
  PutLE(sensor, 42, static_cast<int16_t>(celsius * 16));
  return Kiss(sensor);
}

// Only text up to a newline is parsed, so a line the command is still writing is not read; empty
// text gives no lines.
std::vector<Json> JsonLinesOf(const std::string& text) {
  std::vector<Json> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(Json::parse(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

std::string FileText(const std::string& path) {
  // A missing file reads as empty, so waits may poll before the command has written anything.
  if (!std::filesystem::exists(path)) return {};
  return ReadBytes(path);
}

class LiveAlertsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tnc.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(hook.listening());
    WriteBytes(folder.File("limits.conf"), "9 - - 60 70\n");
    // The working directory lets "--limits limits.conf" find the file written above.
    program.setWorkingDirectory(QString::fromStdString(folder.File("")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the user's configuration into the test folder, where the settings test writes its
    // kestavon.ini.
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folder.File("config")));
    program.setProcessEnvironment(environment);
  }
  // Kills a program still running after a failed test.
  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
  }
  QTcpSocket* StartAndAccept(QStringList arguments) {
    program.start(QStringLiteral(KESTAVON_EXE), QStringList{"--connect", "127.0.0.1:" + QString::number(tnc.serverPort()),
                                                            "--limits", "limits.conf"} + arguments);
    if (!program.waitForStarted(5000)) return nullptr;
    // Gives nullptr if the program does not start or does not connect in time.
    if (!WaitUntil([&] { return tnc.hasPendingConnections(); })) return nullptr;
    return tnc.nextPendingConnection();
  }
  void Send(QTcpSocket* peer, const Bytes& bytes) {
    peer->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    peer->flush();
  }
  int Stop() {
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    if (!WaitUntil([this] { return program.state() == QProcess::NotRunning; }, 15000)) return -1;
    err += program.readAllStandardError().toStdString();
    // -1 for a timeout or a crash; stderr is kept in err for the failure messages.
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  TempFolder folder;
  QTcpServer tnc;
  HttpTestServer hook;
  QProcess program;
  std::string err;
};

TEST_F(LiveAlertsCliTest, RiseGoesOutAtOnceAndTheFlappingAfterItAsOneGatheredAlert) {
  const std::string received = folder.File("received.jsonl");
  QTcpSocket* peer = StartAndAccept({"--on-alarm", QString::fromStdString("cat >> '" + received + "'"),
                                     "--alert-webhook", hook.Url(), "--station", "Ridge", "--alert-clears"});
  ASSERT_NE(peer, nullptr);
  // Record 1 at 20 °C is green; record 2 at 75 °C is the rise to red, sent at once.
  Send(peer, Concat({SensorWithCpuTemp(20), SensorWithCpuTemp(75)}));
  ASSERT_TRUE(WaitUntil([&] { return hook.requests.size() == 1; })) << program.readAllStandardError().toStdString();
  const Json first = Json::parse(hook.requests[0].body.toStdString());
  EXPECT_EQ(first["channel"], 9);
  EXPECT_EQ(first["caption"], "CPU Temp");
  EXPECT_EQ(first["level"], "red");
  EXPECT_EQ(first["value"], 75.0);
  EXPECT_EQ(first["record"], 2);
  EXPECT_EQ(first["station"], "Ridge");
  EXPECT_EQ(first["text"], "Kestavon-1 CPU Temp is red: 75.00 C at " + first["rx_time"].get<std::string>() +
                               " (station Ridge)");
  ASSERT_TRUE(WaitUntil([&] { return JsonLinesOf(FileText(received)).size() == 1; }));
  // "cat" writes what it reads from its standard input, so the command got the same JSON as the
  // hook.
  EXPECT_EQ(JsonLinesOf(FileText(received))[0], first);

  // Clear, red, clear within the gathering window: nothing goes out now...
  Send(peer, Concat({SensorWithCpuTemp(20), SensorWithCpuTemp(75), SensorWithCpuTemp(20)}));
  // The predicate is always false, so this waits the full 1.5 s before checking.
  WaitUntil([] { return false; }, 1500);
  EXPECT_EQ(hook.requests.size(), 1);
  // ...and at the stop, one alert tells the latest and counts the others.
  EXPECT_EQ(Stop(), 0) << err;
  ASSERT_EQ(hook.requests.size(), 2) << err;
  const Json gathered = Json::parse(hook.requests[1].body.toStdString());
  EXPECT_EQ(gathered["level"], "clear");
  // Records 3, 4 and 5 go clear, red, clear; the alert tells record 5 and counts the other two in
  // more_changes.
  EXPECT_EQ(gathered["record"], 5);
  EXPECT_EQ(gathered["more_changes"], 2);
  EXPECT_TRUE(gathered["text"].get<std::string>().ends_with(" (station Ridge) … and 2 more changes"));
  const std::vector<Json> commandSaw = JsonLinesOf(FileText(received));
  ASSERT_EQ(commandSaw.size(), 2u);
  EXPECT_EQ(commandSaw[1], gathered);
  const std::string status = "kestavon: alert command for channel 9 \"CPU Temp\" exited with status 0\n";
  size_t statuses = 0;
  // Each run of the command reports its exit status on stderr; there are two runs, for the rise
  // and for the gathered alert.
  for (size_t at = err.find(status); at != std::string::npos; at = err.find(status, at + 1)) ++statuses;
  EXPECT_EQ(statuses, 2u) << err;
}

TEST_F(LiveAlertsCliTest, ShellCharactersInABeaconNeverReachTheCommandsShell) {
  const std::string marker = folder.File("touched");
  const std::string out = folder.File("seen");
  // 22 characters of beacon text that a careless splice would run.
  const std::string beacon = "$(touch touched);touch";
  ASSERT_EQ(beacon.size(), 22u);
  QTcpSocket* peer = StartAndAccept(
      {"--on-alarm", QString::fromStdString("cat > '" + out + "'; echo $KESTAVON_ALARM_CAPTION $KESTAVON_ALARM_RX_TIME")});
  ASSERT_NE(peer, nullptr);
  // The beacon comes both before and after the red reading.
  Send(peer, Concat({Kiss(BeaconFrame(beacon)), SensorWithCpuTemp(75), Kiss(BeaconFrame(beacon))}));
  ASSERT_TRUE(WaitUntil([&] { return !FileText(out).empty(); }));
  EXPECT_EQ(Stop(), 0) << err;
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(folder.File("touch")));
  // The command's output, which includes the caption echoed from the environment, must hold no
  // beacon text.
  EXPECT_EQ(FileText(out).find("touch"), std::string::npos);
}

TEST_F(LiveAlertsCliTest, CommandAndHookComeFromTheUsersSettingsWhenNotGiven) {
  const std::string received = folder.File("from-settings.jsonl");
  std::filesystem::create_directories(folder.File("config/kestavon"));
  WriteBytes(folder.File("config/kestavon/kestavon.ini"),
             "[alerts]\ncommand=cat > '" + received + "'\nwebhook=" + hook.Url().toStdString() +
                 "\n[archive]\nstation=Hilltop\n");
  // No alert options are given: command, webhook and station must come from the kestavon.ini
  // above.
  QTcpSocket* peer = StartAndAccept({});
  ASSERT_NE(peer, nullptr);
  // 65 °C lies between 60 and 70, so a yellow alert.
  Send(peer, SensorWithCpuTemp(65));
  ASSERT_TRUE(WaitUntil([&] { return hook.requests.size() == 1 && !FileText(received).empty(); }));
  EXPECT_EQ(Stop(), 0) << err;
  const Json alert = Json::parse(FileText(received));
  EXPECT_EQ(alert["level"], "yellow");
  EXPECT_EQ(alert["station"], "Hilltop");
  EXPECT_EQ(Json::parse(hook.requests[0].body.toStdString()), alert);
}

TEST_F(LiveAlertsCliTest, AlertsWithoutLimitsOrWithABadHookAreSaid) {
  WriteBytes(folder.File("empty.conf"), "");
  const struct {
    QStringList arguments;
    int status;
    std::string err;
  } rows[] = {
      {{"--alert-webhook", "ftp://example.invalid/x"}, 2, "kestavon: --alert-webhook needs an http:// or https:// URL\n"},
      {{"--on-alarm", "  "}, 2, "kestavon: --on-alarm needs a command\n"},
      {{"--on-alarm", "true", "--duration", "1"}, 0, "kestavon: alerts have no limits to watch: there is no limits file\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.join(' ').toStdString());
    QProcess run;
    run.setWorkingDirectory(QString::fromStdString(folder.File("")));
    // Shares the fixture's environment, so the user's configuration points into the test folder,
    // which holds no settings here.
    run.setProcessEnvironment(program.processEnvironment());
    // Without limits.conf beside it: the third row has no limits at all.
    std::filesystem::remove(folder.File("limits.conf"));
    run.start(QStringLiteral(KESTAVON_EXE),
              QStringList{"--connect", "127.0.0.1:" + QString::number(tnc.serverPort())} + row.arguments);
    ASSERT_TRUE(WaitUntil([&] { return run.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(run.exitCode(), row.status);
    EXPECT_NE(run.readAllStandardError().toStdString().find(row.err), std::string::npos);
  }
}

}  // namespace
}  // namespace kestavon::test
