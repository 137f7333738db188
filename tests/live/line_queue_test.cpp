// The queue between a live run's JSON Lines and their reader: the producer
// never waits, lines that do not fit are dropped and counted, and what goes
// out is whole lines in order.
#include "live/line_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kestavon {
namespace {

using namespace std::chrono_literals;

// Waits up to 10 s for `done`; every wait of these tests has a bound.
template <typename Done>
bool WaitFor(Done done) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string NumberedLine(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "line %04d\n", n);  // 10 bytes
  return text;
}

TEST(LineQueue, ReaderThatFallsBehindCostsLinesNotWaits) {
  std::atomic<bool> writing{false};
  std::atomic<bool> release{false};
  std::string out;
  LineQueue queue(
      [&](std::string_view text) {
        writing = true;
        WaitFor([&] { return release.load(); });
        out.append(text);
        return true;
      },
      {}, 100);
  ASSERT_TRUE(queue.Put(NumberedLine(0)));
  ASSERT_TRUE(WaitFor([&] { return writing.load(); }));
  // The reader holds line 0; 90 bytes are left for nine more lines.
  std::string expected = NumberedLine(0);
  for (int n = 1; n <= 20; ++n) {
    const bool queued = queue.Put(NumberedLine(n));
    EXPECT_EQ(queued, n <= 9) << n;
    if (queued) expected += NumberedLine(n);
  }
  EXPECT_EQ(queue.Dropped(), 11);
  release = true;
  // The last line goes out whatever the queue holds.
  EXPECT_TRUE(queue.Finish("summary\n"));
  EXPECT_EQ(out, expected + "summary\n");
  EXPECT_FALSE(queue.Put(NumberedLine(21)));
  EXPECT_EQ(queue.Dropped(), 11);
}

TEST(LineQueue, LinesOfAReaderThatKeepsUpAllGoOutInOrder) {
  std::string out;
  LineQueue queue([&](std::string_view text) {
    out.append(text);
    return true;
  });
  std::string expected;
  for (int n = 0; n < 5000; ++n) {
    ASSERT_TRUE(queue.Put(NumberedLine(n)));
    expected += NumberedLine(n);
  }
  EXPECT_TRUE(queue.Finish("end\n"));
  EXPECT_EQ(out, expected + "end\n");
  EXPECT_EQ(queue.Dropped(), 0);
}

TEST(LineQueue, FailedOutputIsToldOnceAndTakesNoMoreLines) {
  std::atomic<int> told{0};
  int writes = 0;
  LineQueue queue(
      [&](std::string_view) {
        ++writes;
        return false;
      },
      [&] { ++told; });
  EXPECT_TRUE(queue.Put("first\n"));
  ASSERT_TRUE(WaitFor([&] { return queue.Failed(); }));
  EXPECT_FALSE(queue.Put("second\n"));
  EXPECT_FALSE(queue.Finish("summary\n"));
  EXPECT_EQ(told.load(), 1);
  EXPECT_EQ(writes, 1);
  // Lines refused after a failure were not dropped for a slow reader.
  EXPECT_EQ(queue.Dropped(), 0);
}

}  // namespace
}  // namespace kestavon
