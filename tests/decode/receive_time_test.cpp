// A record's receive time: the text as received, and the instant it names,
// kept together whatever is assigned, copied or moved.
#include "decode/receive_time.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/case_names.h"

namespace kestavon {
namespace {

struct TimeTextCase {
  const char* name;
  const char* text;
  bool valid;
  int64_t seconds;
};

class ReceiveTimeTest : public ::testing::TestWithParam<TimeTextCase> {};

TEST_P(ReceiveTimeTest, OnlyARealDateAndTimeInTheNineteenCharacterFormNamesAnInstant) {
  const TimeTextCase& c = GetParam();
  const ReceiveTime stored(c.text);
  EXPECT_EQ(stored.view(), c.text);
  ASSERT_EQ(stored.Seconds().has_value(), c.valid) << c.text;
  if (c.valid) {
    EXPECT_EQ(*stored.Seconds(), c.seconds);
  }
  EXPECT_EQ(ReceiveSeconds(c.text), stored.Seconds());
}

INSTANTIATE_TEST_SUITE_P(Texts, ReceiveTimeTest,
                         ::testing::Values(TimeTextCase{"epoch", "1970-01-01 00:00:00", true, 0},
                                           TimeTextCase{"ordinary", "2016-04-03 14:05:09", true, 1459692309},
                                           TimeTextCase{"leap day", "2016-02-29 23:59:59", true, 1456790399},
                                           TimeTextCase{"before the epoch", "1969-12-31 23:59:59", true, -1},
                                           TimeTextCase{"leap day of a common year", "2015-02-29 12:00:00", false, 0},
                                           TimeTextCase{"hour 24", "2016-04-03 24:00:00", false, 0},
                                           TimeTextCase{"minute 60", "2016-04-03 14:60:00", false, 0},
                                           TimeTextCase{"month 13", "2016-13-03 14:05:09", false, 0},
                                           TimeTextCase{"slashes", "2016/04/03 14:05:09", false, 0},
                                           TimeTextCase{"ISO T", "2016-04-03T14:05:09", false, 0},
                                           TimeTextCase{"one digit second", "2016-04-03 14:05:9 ", false, 0},
                                           TimeTextCase{"no seconds", "2016-04-03 14:05", false, 0},
                                           TimeTextCase{"trailing text", "2016-04-03 14:05:09x", false, 0},
                                           TimeTextCase{"empty", "", false, 0}),
                         test::CaseName());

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
