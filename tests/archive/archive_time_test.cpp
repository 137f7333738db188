#include "archive/archive_time.h"

#include <gtest/gtest.h>

namespace kestavon::archive {
namespace {

// Which receive texts name which instant: tests/viewer/chart/receive_instant_test.cpp.

TEST(ArchiveTimeTest, OnlyTheStationsOwnTextOfAnInstantIsInStationForm) {
  // The archive keeps an empty text for a receive text in station form and
  // writes its TimeText back: any other text must be kept as it is.
  const char* texts[] = {
      "2026-05-01 06:00:59", "1970-01-01 00:00:00", "0001-01-01 00:00:00", "9999-12-31 23:59:59",
      "2026/05/01 06:00:59", "2026.05.01 06:00:59", "2026-05-01T06:00:59", "2026.05.01T06:00:59",
  };
  int inStationForm = 0;
  for (const char* text : texts) {
    const std::optional<int64_t> instant = ReceiveInstant(text);
    ASSERT_TRUE(instant) << text;
    EXPECT_EQ(InStationForm(text), axis::TimeText(*instant) == text) << text;
    inStationForm += InStationForm(text) ? 1 : 0;
  }
  EXPECT_EQ(inStationForm, 4);
}

TEST(ArchiveTimeTest, CalendarArithmeticRoundTripsOverCenturies) {
  // Every day from 1900 to 2300 at a time of day that moves with it.
  for (int64_t day = -25567; day < 120000; day += 1) {
    const int64_t seconds = day * 86400 + (day * 7919) % 86400;
    const DateTime when = DateTimeOf(seconds);
    ASSERT_TRUE(IsValidDate(when.year, when.month, when.day)) << seconds;
    ASSERT_EQ(SecondsOf(when), seconds);
  }
  EXPECT_EQ(IsoUtc(1777615259), "2026-05-01T06:00:59Z");
  EXPECT_EQ(IsoLocal(SecondsOf({2016, 4, 3, 14, 5, 9})), "2016-04-03T14:05:09");
}

TEST(ArchiveTimeTest, UserTimesInIso8601) {
  struct Case {
    const char* text;
    bool endOfDay;
    std::optional<int64_t> instant;
  };
  const Case cases[] = {
      {"2026-05-01T06:00:00Z", false, 1777615200},
      {"2026-05-01T06:00:00", false, 1777615200},
      {"2026-05-01 06:00:00z", false, 1777615200},
      {"2026-05-01T08:00:00+02:00", false, 1777615200},
      {"2026-05-01T04:30:00-01:30", false, 1777615200},
      {"2026-05-01", false, 1777593600},
      {"2026-05-01", true, 1777593600 + 86399},
      {"2026-05-01T06:00:00+2", false, std::nullopt},
      {"2026-5-1", false, std::nullopt},
      {"2026-05-01T25:00:00Z", false, std::nullopt},
      {"yesterday", false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUserTime(c.text, c.endOfDay), c.instant) << c.text;
}

}  // namespace
}  // namespace kestavon::archive
