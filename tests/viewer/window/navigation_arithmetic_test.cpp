// The navigation arithmetic over the telemetry alone: which list a channel's
// scroll bar runs over, the position text and what a record shows.
#include "viewer/window/navigation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include "support/case_names.h"

namespace kestavon {
namespace {

// A powers of nullopt means no power frame decoded yet, and a range of nullopt means
// RangeOfChannel must return none.
struct RangeCase {
  const char* name;
  int channel;
  std::optional<int> powers;
  std::optional<ScrollRange> range;
};

// Lets GoogleTest print a case by its name rather than its raw bytes.
void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

class RangeOfChannelTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeOfChannelTest, SensorChannelsRunOverSensorsAndPowerChannelsOverPower) {
  const RangeCase& c = GetParam();
  TelemetryState state;
  // The sensor count is fixed at 120, so only the channel and the power count vary.
  state.SensorCount = 120;
  state.PowerCount = c.powers;
  const std::optional<ScrollRange> range = RangeOfChannel(state, c.channel);
  ASSERT_EQ(range.has_value(), c.range.has_value());
  // Presence is compared first, and when both lack a range there is nothing more to check.
  if (!range) return;
  EXPECT_EQ(range->maximum, c.range->maximum);
  EXPECT_EQ(range->countText, c.range->countText);
}

// Channels 0 to 10 run over the 120 sensors and 11 to 23 over the 80 power records, while -1 and
// 24 lie outside the table. An unset power count gives maximum 0 with empty text, but a count of 0
// gives "0".
INSTANTIATE_TEST_SUITE_P(
    Channels, RangeOfChannelTest,
    ::testing::Values(RangeCase{"first sensor", 0, 80, ScrollRange{120, "120"}},
                      RangeCase{"last sensor", 10, 80, ScrollRange{120, "120"}},
                      RangeCase{"first power", 11, 80, ScrollRange{80, "80"}},
                      RangeCase{"last power", 23, 80, ScrollRange{80, "80"}},
                      // Before the first power frame: maximum 0 and no count text.
                      RangeCase{"power before any power frame", 13, std::nullopt, ScrollRange{0, ""}},
                      RangeCase{"power count zero", 13, 0, ScrollRange{0, "0"}},
                      RangeCase{"below the table", -1, 80, std::nullopt},
                      RangeCase{"above the table", 24, 80, std::nullopt}),
    test::CaseName());

TEST(PositionTextTest, PositionThenCountAfterASlash) {
  EXPECT_EQ(PositionText(7, "120"), "#7 / 120");
  // An empty count leaves the text ending in "/ ".
  EXPECT_EQ(PositionText(1, ""), "#1 / ");
}

TEST(RecordAtTest, ChannelsReadTheirOwnListAndTimesComeFromPower) {
  TelemetryState state;
  state.SensorCount = 2;
  state.PowerCount = 3;
  state.SensorRecs.slot(2).Values[4] = 3.14159;
  state.SensorRecs.slot(2).RxTime = "sensor rx";
  state.PowerRecs.slot(2).Values[9] = -0.5;
  state.PowerRecs.slot(2).RxTime = "2016-04-03 14:05:09";
  state.PowerRecs.slot(2).ObcTime = "03.04.2016 14:05:00";
  state.PowerRecs.slot(3).Values[0] = 1234.5;
  // The arguments are the date format, the time format and the decimal mark, here a comma.
  const RegionalForms comma("%d.%m.%Y", "%H:%M:%S", ',');

  // At record 2, sensor slot 2's 3.14159 rounds to two decimals as "3,14" and power slot 9 appears
  // at value 20. Value 0 was never set and reads "0,00", and both times come from the power
  // record, not from the sensor RxTime.
  const ShownRecord second = RecordAt(state, comma, 2);
  EXPECT_EQ(second.values[4], "3,14");
  EXPECT_EQ(second.values[20], "-0,50");  // power slot 9
  EXPECT_EQ(second.values[0], "0,00");
  EXPECT_EQ(second.rxTime, "2016-04-03 14:05:09");
  EXPECT_EQ(second.obcTime, "03.04.2016 14:05:00");

  // Above the sensor count the sensor channels read as an empty record.
  const ShownRecord third = RecordAt(state, RegionalForms(), 3);
  EXPECT_EQ(third.values[4], "0.00");
  EXPECT_EQ(third.values[11], "1234.50");
  EXPECT_EQ(third.rxTime, "");
  EXPECT_EQ(third.obcTime, "");
}

}  // namespace
}  // namespace kestavon
