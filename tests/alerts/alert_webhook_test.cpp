// The alert web hook against an HTTP server in the test process: what it
// posts, its retries after failures, and when it gives up.
#include "alerts/alert_webhook.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "live/qt_wait.h"
#include "support/http_test_server.h"

namespace kestavon::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Builds the alert that every test posts. Only the record number varies, which lets the first test
// tell its two posts apart by body["record"].
Alert BatTemp(int record) {
  Alert alert;
  alert.channel = 23;
  alert.caption = "Bat Temp";
  alert.unit = "deg";
  alert.level = LimitLevel::Red;
  alert.value = -4591.36;
  alert.record = record;
  alert.rxTime = "2026-05-01 06:12:07";
  alert.station = "Ridge";
  return alert;
}

class AlertWebhookTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.listening()); }
  // The third field bounds how long one alert is retried: 300 ms gives "tried for 0.3 s" in the
  // give-up test. With 60 s here, the default hook keeps trying well past any wait in these tests.
  std::unique_ptr<AlertWebhook> Hook(AlertWebhook::Pace pace = {50ms, 200ms, 60'000ms, 5000ms}) {
    auto hook = std::make_unique<AlertWebhook>(QUrl(server.Url()), pace);
    // Messages from the hook are collected in said, so a test can require none after delivery or
    // exactly the one give-up line.
    hook->say = [this](const QString& message) { said.push_back(message.toStdString()); };
    return hook;
  }
  HttpTestServer server;
  std::vector<std::string> said;
};

TEST_F(AlertWebhookTest, EachAlertIsOnePostOfItsJsonWithAReadableText) {
  auto hook = Hook();
  hook->Post(BatTemp(1));
  hook->Post(BatTemp(2));
  // Two requests alone are not enough: Waiting() at 0 shows the hook has also dropped both alerts
  // from what it still holds.
  ASSERT_TRUE(WaitUntil([&] { return server.requests.size() == 2 && hook->Waiting() == 0; }));
  for (int i = 0; i < 2; ++i) {
    const HttpRequest& request = server.requests[i];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/hook");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    const Json body = Json::parse(request.body.toStdString());
    // Both posts carry the same text, built from the caption, level, value, unit, receive time and
    // station of BatTemp's alert.
    EXPECT_EQ(body["text"], "Kestavon-1 Bat Temp is red: -4591.36 deg at 2026-05-01 06:12:07 (station Ridge)");
    EXPECT_EQ(body["record"], i + 1);
    // Only the presence of each field is checked here; rx_time is the body's name for the receive
    // time.
    for (const char* field : {"channel", "caption", "unit", "level", "value", "record", "rx_time", "station"}) {
      EXPECT_TRUE(body.contains(field)) << field;
    }
  }
  EXPECT_TRUE(said.empty());
}

TEST_F(AlertWebhookTest, ServerErrorsAreRetriedWithGrowingDelaysUntilDelivered) {
  // Three failing answers in turn; the test expects the fourth request to be the delivered one.
  server.statuses = {500, 503, 500};
  auto hook = Hook();
  QElapsedTimer clock;
  clock.start();
  hook->Post(BatTemp(1));
  ASSERT_TRUE(WaitUntil([&] { return hook->Waiting() == 0; }));
  // Three failed tries and the one that succeeded.
  ASSERT_EQ(server.requests.size(), 4);
  // 50 + 100 + 200 ms between the tries (timers may fire up to 5 % early);
  // without the doubling it would be 150 ms.
  EXPECT_GE(clock.elapsed(), 300);
  // A retry sends the same body as the first try, not a rebuilt one.
  for (const HttpRequest& request : server.requests) EXPECT_EQ(request.body, server.requests[0].body);
  EXPECT_TRUE(said.empty());
}

TEST_F(AlertWebhookTest, GivesUpAndSaysSoAfterItsTimeOrAtAnAnswerThatWillNotChange) {
  const struct {
    std::deque<int> statuses;
    AlertWebhook::Pace pace;
    std::string said;
  } rows[] = {
      {std::deque<int>(50, 500), {20ms, 40ms, 300ms, 5000ms},
       "alert web hook: gave up on the alert for channel 23 \"Bat Temp\": tried for 0.3 s; last HTTP 500 Failed"},
      {{404}, {20ms, 40ms, 60'000ms, 5000ms},
       "alert web hook: gave up on the alert for channel 23 \"Bat Temp\": HTTP 404 Failed"},
  };
  for (const auto& row : rows) {
    // The server and said belong to the fixture and outlive a row, so each row starts from empty
    // ones.
    said.clear();
    server.requests.clear();
    server.statuses = row.statuses;
    auto hook = Hook(row.pace);
    hook->Post(BatTemp(1));
    ASSERT_TRUE(WaitUntil([&] { return hook->Waiting() == 0; }));
    EXPECT_EQ(said, std::vector<std::string>{row.said});
    // Only the 404 row checks the count. An answer that will not change ends after one try, while
    // the number of 500 tries within 0.3 s depends on the timers.
    if (row.statuses.size() == 1) {
      EXPECT_EQ(server.requests.size(), 1);
    }
  }
}

TEST_F(AlertWebhookTest, UnreachableHookIsRetriedAndTheEndOfTheRunTriesOnceMore) {
  // A port nothing listens on: refused at once, tried again.
  QTcpServer closed;
  // Port 0 lets the system pick a free port; closing the listener leaves a port that refuses
  // connections.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  // With 10 s before a retry, nothing is retried during the short wait below, so the alert is
  // still held when Finish runs.
  AlertWebhook hook(QUrl(QStringLiteral("http://127.0.0.1:%1/hook").arg(port)), AlertWebhook::Pace{10s, 10s, 3600s, 5000ms});
  std::vector<std::string> told;
  hook.say = [&](const QString& message) { told.push_back(message.toStdString()); };
  hook.Post(BatTemp(1));
  // A condition that never holds only keeps the event loop running, long enough for the first try
  // to be refused.
  WaitUntil([] { return false; }, 300);
  // A refused connection is no reason to give up: the alert is still held and nothing has been
  // said.
  EXPECT_EQ(hook.Waiting(), 1u);
  EXPECT_TRUE(told.empty());
  // Finish makes one more try within the given time and then gives up on what is left, saying the
  // run ended.
  hook.Finish(2000ms);
  EXPECT_EQ(hook.Waiting(), 0u);
  ASSERT_EQ(told.size(), 1u);
  // rfind from position 0 is a prefix test; the end of the message holds the connection error's
  // own text.
  EXPECT_EQ(told[0].rfind("alert web hook: gave up on the alert for channel 23 \"Bat Temp\": the run ended; last ", 0), 0u)
      << told[0];
}

}  // namespace
}  // namespace kestavon::test
