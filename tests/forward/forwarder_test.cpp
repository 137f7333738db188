// The forwarder against a SiDS endpoint on 127.0.0.1 that checks every
// field and fails on purpose: every frame reaches it exactly once as a
// success, refusals are kept and not retried, and frames without a receive
// time never leave.
#include "forward/forwarder.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>

#include <map>

#include "forward/local_http_server.h"
#include "forward/memory_outbox.h"
#include "live/qt_wait.h"

namespace kestavon::forward {
namespace {

using test::HttpAnswer;
using test::HttpRequest;
using test::LocalHttpServer;
using test::MemoryOutbox;

constexpr int64_t kFirstRxMs = 1777629600000;  // 2026-05-01 10:00:00 UTC

const StationDetails kStation{"DL0ABC", "49.73145", "8.95564", "99999"};

// A frame whose bytes name its number: command byte, then n as two bytes.
OutboxFrame Frame(int n, bool withTime = true) {
  OutboxFrame frame;
  frame.frameId = 1000 + n;
  frame.order = n;
  if (withTime) frame.rxUtcMs = kFirstRxMs + int64_t{n} * 1000;
  frame.bytes = {0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xff), 0xc0};
  return frame;
}

// Checks each field as the convention has it; answers 400 when one is off.
std::optional<QString> WrongField(const QUrlQuery& form) {
  const QStringList names = {"noradID", "source", "timestamp", "frame", "locator", "longitude", "latitude", "version"};
  QStringList got;
  for (const auto& item : form.queryItems()) got << item.first;
  if (got != names) return "fields " + got.join(',');
  if (form.queryItemValue("noradID") != "99999") return QStringLiteral("noradID");
  if (form.queryItemValue("source") != "DL0ABC") return QStringLiteral("source");
  static const QRegularExpression timestamp("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
  if (!timestamp.match(form.queryItemValue("timestamp", QUrl::FullyDecoded)).hasMatch()) return QStringLiteral("timestamp");
  static const QRegularExpression hex("^([0-9A-F]{2})+$");
  if (!hex.match(form.queryItemValue("frame")).hasMatch()) return QStringLiteral("frame");
  if (form.queryItemValue("locator") != "longLat") return QStringLiteral("locator");
  if (form.queryItemValue("longitude") != "8.95564E") return QStringLiteral("longitude");
  if (form.queryItemValue("latitude") != "49.73145N") return QStringLiteral("latitude");
  return std::nullopt;
}

struct Endpoint {
  std::map<QString, int> successes;  // by frame hex
  std::map<QString, int> tries;
  QStringList wrong;
  QString refusedFrame;  // this frame is answered 400
  LocalHttpServer server{[this](const HttpRequest& request) { return Answer(request); }};

  HttpAnswer Answer(const HttpRequest& request) {
    const QUrlQuery form(QString::fromUtf8(request.body).replace('+', ' '));
    HttpAnswer answer;
    if (const auto wrongField = WrongField(form)) {
      wrong << *wrongField;
      answer.status = 400;
      return answer;
    }
    const QString frame = form.queryItemValue("frame");
    const int attempt = tries[frame]++;
    if (frame == refusedFrame) {
      answer.status = 400;
      answer.body = "frame rejected";
      return answer;
    }
    // A third of the tries fail, each way a server fails.
    const int n = frame.left(4).toInt(nullptr, 16);
    switch ((n + attempt) % 9) {
      case 0: answer.status = 500; return answer;
      case 3: answer.kind = HttpAnswer::Kind::Close; return answer;
      case 6: answer.kind = HttpAnswer::Kind::Silence; return answer;
      case 1: answer.status = 201; break;
      case 2: answer.body = "OK"; break;
      default: break;
    }
    ++successes[frame];
    return answer;
  }
  QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/sids").arg(server.Port())); }
};

Forwarder::Options FastOptions() {
  Forwarder::Options options;
  options.requestTimeoutMs = 250;
  options.backOff = [](int failures) { return std::chrono::milliseconds(10 * failures); };
  return options;
}

TEST(Forwarder, DeliversEveryFrameExactlyOnceWhileAThirdOfTheTriesFail) {
  Endpoint endpoint;
  MemoryOutbox outbox;
  const int kFrames = 300;
  for (int n = 0; n < kFrames; ++n) outbox.Add(Frame(n));
  endpoint.refusedFrame = "0007C0";
  outbox.Add(Frame(kFrames, false));

  Forwarder forwarder(outbox, endpoint.Url(), kStation, "0.6", FastOptions());
  std::optional<QString> finished;
  QObject::connect(&forwarder, &Forwarder::Finished, [&](const QString& error) { finished = error; });
  forwarder.Start();
  ASSERT_TRUE(test::WaitUntil([&] { return finished.has_value(); }, 60000));
  EXPECT_EQ(*finished, "");
  EXPECT_TRUE(endpoint.wrong.isEmpty()) << endpoint.wrong.join(' ').toStdString();

  OutboxCounts counts;
  ASSERT_TRUE(outbox.Counts("", counts).ok());
  EXPECT_EQ(counts.delivered, kFrames - 1);
  EXPECT_EQ(counts.refused, 2);
  EXPECT_EQ(counts.waiting, 0);
  // Each frame that the outbox calls delivered got exactly one success; the
  // refused one was tried once; the one without a time never left.
  for (const auto& [order, entry] : outbox.Entries()) {
    const QByteArray bytes(reinterpret_cast<const char*>(entry.frame.bytes.data()) + 1, 3);
    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    if (entry.state == MemoryOutbox::State::Delivered) {
      EXPECT_EQ(endpoint.successes[hex], 1) << hex.toStdString();
    }
  }
  EXPECT_EQ(endpoint.tries["0007C0"], 1);
  EXPECT_EQ(outbox.Entries().at(7).why, "HTTP 400: frame rejected");
  EXPECT_EQ(outbox.Entries().at(kFrames).why, kNoReceiveTimeText);
  EXPECT_EQ(endpoint.tries.count(QString("012CC0")), 0u);  // frame 300, without a time
  EXPECT_EQ(endpoint.tries.size(), static_cast<size_t>(kFrames));
}

TEST(Forwarder, OnceTriesEachWaitingFrameOnceAndLeavesTheFailuresWaiting) {
  Endpoint endpoint;
  MemoryOutbox outbox;
  for (int n = 0; n < 18; ++n) outbox.Add(Frame(n));
  Forwarder::Options options = FastOptions();
  options.once = true;
  Forwarder forwarder(outbox, endpoint.Url(), kStation, "0.6", options);
  std::optional<QString> finished;
  QObject::connect(&forwarder, &Forwarder::Finished, [&](const QString& error) { finished = error; });
  forwarder.Start();
  ASSERT_TRUE(test::WaitUntil([&] { return finished.has_value(); }, 30000));
  EXPECT_EQ(*finished, "");
  OutboxCounts counts;
  ASSERT_TRUE(outbox.Counts("", counts).ok());
  // First tries fail when n % 9 is 0 (500) or 6 (no answer); a connection
  // closed without an answer (n % 9 == 3) is tried once more by the network
  // layer itself, and that second try succeeds.
  EXPECT_EQ(counts.delivered, 14);
  EXPECT_EQ(counts.waiting, 4);
  ASSERT_EQ(endpoint.tries.size(), 18u);
  for (const auto& [frame, tries] : endpoint.tries) {
    EXPECT_EQ(tries, frame.left(4).toInt(nullptr, 16) % 9 == 3 ? 2 : 1) << frame.toStdString();
  }
}

TEST(Forwarder, NothingIsSentWithoutACallsignOrAPosition) {
  Endpoint endpoint;
  MemoryOutbox outbox;
  outbox.Add(Frame(1));
  StationDetails noCallsign = kStation;
  noCallsign.callsign.clear();
  Forwarder forwarder(outbox, endpoint.Url(), noCallsign, "0.6", FastOptions());
  std::optional<QString> finished;
  QObject::connect(&forwarder, &Forwarder::Finished, [&](const QString& error) { finished = error; });
  forwarder.Start();
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(*finished, "nothing is forwarded: no callsign given");
  EXPECT_TRUE(endpoint.server.Requests().isEmpty());
}

}  // namespace
}  // namespace kestavon::forward
