/*
 * Checks the time axis. ParseUtcTime must accept only a few exact UTC forms of a layout time, and
 * UtcText prints whole seconds. TicksFor picks a round step unit and count from the view's span
 * and pixel width. It places ticks on calendar boundaries of that step inside the view, with
 * labels whose form follows the unit.
 */
#include "plot/time_axis.h"

#include <gtest/gtest.h>

namespace kestavon::plot {
namespace {

// A layout's times; receive texts are read by the one rule the session and
// the archive share (tests/viewer/chart/receive_instant_test.cpp).
TEST(ParseUtcTime, ReadsALayoutsTimesAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<double> time;
  };
  // Accepted forms are a space or T between date and time, an optional trailing Z, and the date
  // alone meaning midnight. An impossible day, hour 24, missing seconds, a trailing space or empty
  // text all give nullopt.
  const Case cases[] = {
      {"2016-04-03 14:05:09", 1459692309},
      {"2016-04-03T14:05:09", 1459692309},
      {"2016-04-03T14:05:09Z", 1459692309},
      {"2016-04-03", 1459641600},
      {"1970-01-01 00:00:00", 0},
      {"2016-02-30 10:00:00", std::nullopt},
      {"2016-04-03 24:00:00", std::nullopt},
      {"2016-04-03 14:05", std::nullopt},
      {"2016-04-03 14:05:09 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUtcTime(c.text), c.time) << c.text;
  // The fraction .7 is dropped rather than rounded.
  EXPECT_EQ(UtcText(1459692309.7), "2016-04-03 14:05:09");
}

TEST(TicksFor, ChoosesARoundStepForTheSpanAndPlacesTicksOnIt) {
  const double t0 = *ParseUtcTime("2016-04-03 14:05:09");
  struct Case {
    const char* what;
    TimeRange view;
    double pixels;
    TickStep step;
    const char* firstLabel;
    double firstTick;
  };
  // t0 is 14:05:09. For an hour, 5-minute ticks start at 14:10, which is t0 + 291. For a day,
  // 2-hour ticks start at 16:00, not 15:00. Day and coarser ticks fall on midnights, shown as
  // month-day. Over two years the 3-month ticks start on July 1, which is after April 1 (before
  // t0).
  const Case cases[] = {
      {"a minute", {t0, t0 + 60}, 1000, {TickUnit::Second, 5}, "14:05:10", t0 + 1},
      {"an hour", {t0, t0 + 3600}, 1000, {TickUnit::Minute, 5}, "14:10", t0 + 291},
      {"a day", {t0, t0 + 86400}, 1000, {TickUnit::Hour, 2}, "16:00", *ParseUtcTime("2016-04-03 16:00:00")},
      {"a week", {t0, t0 + 7 * 86400}, 1000, {TickUnit::Hour, 12}, "04-04", *ParseUtcTime("2016-04-04")},
      {"two weeks", {t0, t0 + 14 * 86400}, 1000, {TickUnit::Day, 1}, "04-04", *ParseUtcTime("2016-04-04")},
      {"three months", {t0, t0 + 90 * 86400}, 1000, {TickUnit::Day, 7}, "04-04", *ParseUtcTime("2016-04-04")},
      {"two years", {t0, t0 + 730 * 86400}, 1000, {TickUnit::Month, 3}, "2016-07", *ParseUtcTime("2016-07-01")},
      {"twenty years", {t0, t0 + 7300 * 86400}, 1000, {TickUnit::Year, 1}, "2017", *ParseUtcTime("2017-01-01")},
  };
  for (const Case& c : cases) {
    const TimeTicks ticks = TicksFor(c.view, c.pixels, 60);
    EXPECT_EQ(ticks.step.unit, c.step.unit) << c.what;
    EXPECT_EQ(ticks.step.count, c.step.count) << c.what;
    ASSERT_FALSE(ticks.ticks.empty()) << c.what;
    EXPECT_EQ(ticks.ticks.front().label, c.firstLabel) << c.what;
    EXPECT_EQ(ticks.ticks.front().time, c.firstTick) << c.what;
    // Every tick must lie within the view, ends included.
    for (const Tick& tick : ticks.ticks) {
      EXPECT_GE(tick.time, c.view.begin) << c.what;
      EXPECT_LE(tick.time, c.view.end) << c.what;
    }
  }
}

TEST(TicksFor, MonthTicksFallOnTheFirstOfEachMonth) {
  // A five-month span on 600 pixels chooses month steps. This checks they land on midnight of each
  // first of the month, February to June.
  const TimeTicks ticks = TicksFor({*ParseUtcTime("2016-01-15"), *ParseUtcTime("2016-06-15")}, 600, 60);
  ASSERT_EQ(ticks.step.unit, TickUnit::Month);
  std::vector<std::string> labels;
  for (const Tick& tick : ticks.ticks) labels.push_back(UtcText(tick.time));
  EXPECT_EQ(labels, (std::vector<std::string>{"2016-02-01 00:00:00", "2016-03-01 00:00:00", "2016-04-01 00:00:00",
                                              "2016-05-01 00:00:00", "2016-06-01 00:00:00"}));
}

TEST(TicksFor, NothingForAnEmptyView) {
  // A zero-width view or zero pixels gives no ticks.
  EXPECT_TRUE(TicksFor({5, 5}, 1000, 60).ticks.empty());
  EXPECT_TRUE(TicksFor({0, 100}, 0, 60).ticks.empty());
}

}  // namespace
}  // namespace kestavon::plot
