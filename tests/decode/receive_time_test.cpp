// A record's receive time: the text as received, and the instant it names,
// kept together whatever is assigned, copied or moved. Which texts name which
// instant: tests/viewer/chart/receive_instant_test.cpp, through every reader
// of them.
#include "decode/receive_time.h"

#include <gtest/gtest.h>

#include <utility>

namespace kestavon {
namespace {

// The instant follows the text through every way of setting it.
TEST(ReceiveTime, InstantFollowsTheText) {
  ReceiveTime time("2016-04-03 14:05:09");
  ASSERT_TRUE(time.Seconds());
  time = "not a time";
  EXPECT_FALSE(time.Seconds());
  time = std::string("2016-04-03 14:05:10");
  EXPECT_EQ(time.Seconds(), 1459692310);
  const ReceiveTime copy = time;
  EXPECT_EQ(copy.Seconds(), 1459692310);
  ReceiveTime moved = std::move(time);
  EXPECT_EQ(moved.Seconds(), 1459692310);
  moved.assign("2016-04-03 14:05:11");
  EXPECT_EQ(moved.Seconds(), 1459692311);
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_FALSE(moved.Seconds());
}

}  // namespace
}  // namespace kestavon
