// kestavon --connect with limits: a line each time a channel's alarm changes.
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

using Json = nlohmann::json;

// Parses each complete line as JSON. Text after the last newline is ignored, and a line that is
// not JSON makes parse throw.
std::vector<Json> JsonLines(const std::string& text) {
  std::vector<Json> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(Json::parse(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// Puts celsius × 16 as an int16_t through PutLE at byte 42 of a sensor frame, then wraps it with
// Kiss. 75 gives 1200 and 65 gives 1040; the conversion cuts off any remainder below 1/16.
Bytes SensorWithCpuTemp(double celsius) {
  Bytes sensor = SensorFrame();
  PutLE(sensor, 42, static_cast<int16_t>(celsius * 16));
  return Kiss(sensor);
}

// Readings of 20, 75, 65 and 65 give four records. The test expects an alarm line for green to red
// at 75, one for red to yellow at 65, none for the repeated 65, and exit status 3 under --fail-on
// red.
TEST(LiveLimitsCli, EachAlarmChangeIsALineAfterItsRecord) {
  kestavon::testing::TempFolder folder;
  kestavon::testing::WriteBytes(folder.File("limits.conf"), "9 - - 60 70\n");
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QProcess program;
  program.setWorkingDirectory(QString::fromStdString(folder.File("")));
  program.start(QStringLiteral(KESTAVON_EXE), {"--connect", "127.0.0.1:" + QString::number(server.serverPort()),
                                               "--limits", "limits.conf", "--jsonl", "-", "--fail-on", "red"});
  ASSERT_TRUE(program.waitForStarted(5000));
  ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
  QTcpSocket* peer = server.nextPendingConnection();
  const Bytes frames = Concat({SensorWithCpuTemp(20),
                               SensorWithCpuTemp(75), SensorWithCpuTemp(65), SensorWithCpuTemp(65)});
  peer->write(reinterpret_cast<const char*>(frames.data()), static_cast<qint64>(frames.size()));
  peer->flush();
  std::string out;
  // Four record lines and two alarm lines.
  ASSERT_TRUE(WaitUntil([&] {
    out += program.readAllStandardOutput().toStdString();
    return JsonLines(out).size() >= 6;
  })) << out;
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }));
  out += program.readAllStandardOutput().toStdString();
  EXPECT_EQ(program.exitCode(), 3) << program.readAllStandardError().toStdString();

  const std::vector<Json> lines = JsonLines(out);
  // Six lines, plus the summary written at the stop.
  ASSERT_EQ(lines.size(), 7u) << out;
  // The alarm lines as written, key for key; the receive time is the one
  // the session gave the record.
  std::vector<std::string> texts;
  // The raw texts are kept beside the parsed lines so that key order and number format can be
  // compared exactly.
  for (size_t start = 0, end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start)) {
    texts.push_back(out.substr(start, end - start));
  }
  EXPECT_EQ(lines[1]["index"], 2);
  // The alarm line comes right after its record and repeats that record's index and rx_time.
  EXPECT_EQ(texts[2], R"({"limit":{"channel":9,"from":"green","to":"red","index":2,"rx_time":")" +
                          lines[1]["rx_time"].get<std::string>() + R"(","value":75.0}})");
  EXPECT_EQ(lines[3]["index"], 3);
  EXPECT_EQ(texts[4], R"({"limit":{"channel":9,"from":"red","to":"yellow","index":3,"rx_time":")" +
                          lines[3]["rx_time"].get<std::string>() + R"(","value":65.0}})");
  EXPECT_EQ(lines[5]["index"], 4);  // still yellow: no line
  // The summary gives red for this limit, although the last reading was yellow.
  EXPECT_EQ(lines[6]["limits"][0]["alarm"], "red");
}

}  // namespace
}  // namespace kestavon::test
