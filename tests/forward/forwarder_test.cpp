// The forwarder against a SiDS endpoint on 127.0.0.1 that checks every
// field and fails on purpose: every frame reaches it exactly once as a
// success, refusals are kept and not retried, and frames without a receive
// time never leave.
#include "forward/forwarder.h"

#include <gtest/gtest.h>

#include <map>

#include "forward/memory_outbox.h"
#include "forward/sids_endpoint.h"
#include "live/qt_wait.h"

namespace kestavon::forward {
namespace {

using test::MemoryOutbox;
using Endpoint = test::SidsEndpoint;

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
      EXPECT_EQ(endpoint.successesByFrame[hex], 1) << hex.toStdString();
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

TEST(Forwarder, FollowingItSendsFramesThatEnterTheOutboxLater) {
  Endpoint endpoint;
  MemoryOutbox outbox;
  Forwarder::Options options = FastOptions();
  options.follow = true;
  Forwarder forwarder(outbox, endpoint.Url(), kStation, "0.6", options);
  std::optional<QString> finished;
  QObject::connect(&forwarder, &Forwarder::Finished, [&](const QString& error) { finished = error; });
  forwarder.Start();
  outbox.Add(Frame(1));
  outbox.Add(Frame(2));
  ASSERT_TRUE(test::WaitUntil([&] { return endpoint.successesByFrame.size() == 2; }, 10000));
  outbox.Add(Frame(4));
  ASSERT_TRUE(test::WaitUntil([&] { return endpoint.successesByFrame.size() == 3; }, 10000));
  EXPECT_FALSE(finished.has_value());
  forwarder.Stop();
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
