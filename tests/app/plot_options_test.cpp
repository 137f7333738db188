/*
 * Tests ParsePlotOptions, which turns a plot command's argument list into options or an error
 * message, with an empty error meaning success. The first test checks a valid parse: input files
 * mixed in among options, each --chart as its own channel group, times as UTC seconds, the size,
 * and the defaults when --size is left out. The second test runs a table of argument lists that
 * must be refused, and compares each one's whole message.
 */
#include "app/plot_options.h"

#include <gtest/gtest.h>

namespace kestavon {
namespace {

TEST(ParsePlotOptions, ReadsChartsRangeSizeAndOutput) {
  // Arguments that are not options or their values become files, in order, so "b.log" after the
  // second --chart joins "a.kss".
  const ParsedPlotOptions p = ParsePlotOptions({"a.kss", "--chart", "0,1,2", "--chart", "23", "b.log", "--from",
                                                "2016-04-03 14:00:00", "--to", "2016-04-04", "--size", "800x600",
                                                "--out", "p.png"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.files, (std::vector<std::string>{"a.kss", "b.log"}));
  EXPECT_EQ(p.options.charts, (std::vector<std::vector<int>>{{0, 1, 2}, {23}}));
  // A time without a zone is taken as UTC: 2016-04-03 00:00 is 1459641600, plus 14 h (50400 s)
  // gives 1459692000.
  EXPECT_EQ(p.options.from, 1459692000.0);
  // A date alone as --to is that day's last second, as in the archive's
  // commands; a zone is taken.
  EXPECT_EQ(p.options.to, 1459814399.0);
  // 16:00 at +02:00 is 14:00 UTC, so this must equal the zone-less --from above.
  const ParsedPlotOptions zoned =
      ParsePlotOptions({"a.kss", "--chart", "0", "--from", "2016-04-03T16:00:00+02:00", "--out", "p.png"});
  ASSERT_EQ(zoned.error, "");
  EXPECT_EQ(zoned.options.from, 1459692000.0);
  EXPECT_EQ(p.options.width, 800);
  EXPECT_EQ(p.options.height, 600);
  EXPECT_EQ(p.options.out, "p.png");

  // --layout alone satisfies the need for a chart, and an absent --size gives 1600x900.
  const ParsedPlotOptions defaults = ParsePlotOptions({"a.kss", "--layout", "l.json", "--out", "p.svg"});
  ASSERT_EQ(defaults.error, "");
  EXPECT_EQ(defaults.options.width, 1600);
  EXPECT_EQ(defaults.options.height, 900);
  EXPECT_EQ(defaults.options.layout, "l.json");
}

TEST(ParsePlotOptions, RefusesWhatItCannotUse) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // Channels run 0 to 23: 24, an empty item between commas, -1 and a non-number are all refused.
  // For --size, "1600" has no x, 100x100 is below 200x150, and width 8001 is above 8000.
  const Case cases[] = {
      {{"a.kss", "--chart", "0,24", "--out", "p.png"}, "unknown channel \"24\" in --chart 0,24: channels are 0 to 23"},
      {{"a.kss", "--chart", "0,,1", "--out", "p.png"}, "unknown channel \"\" in --chart 0,,1: channels are 0 to 23"},
      {{"a.kss", "--chart", "-1", "--out", "p.png"}, "unknown channel \"-1\" in --chart -1: channels are 0 to 23"},
      {{"a.kss", "--chart", "x", "--out", "p.png"}, "unknown channel \"x\" in --chart x: channels are 0 to 23"},
      {{"a.kss", "--out", "p.png"}, "no --chart and no --layout"},
      {{"a.kss", "--chart", "0"}, "no --out"},
      {{"a.kss", "--archive", "x.db", "--chart", "0", "--out", "p.png"},
       "--archive and input files cannot be given together"},
      {{"a.kss", "--pass", "3", "--chart", "0", "--out", "p.png"}, "--pass needs the archive, not input files"},
      {{"a.kss", "--chart", "0", "--from", "noon", "--out", "p.png"},
       "--from \"noon\" is not an ISO 8601 time"},
      {{"a.kss", "--chart", "0", "--from", "2016-04-04", "--to", "2016-04-03", "--out", "p.png"},
       "--from is not before --to"},
      {{"a.kss", "--chart", "0", "--size", "1600", "--out", "p.png"},
       "--size \"1600\" is not WxH with 200x150 to 8000x8000 pixels"},
      {{"a.kss", "--chart", "0", "--size", "100x100", "--out", "p.png"},
       "--size \"100x100\" is not WxH with 200x150 to 8000x8000 pixels"},
      {{"a.kss", "--chart", "0", "--size", "8001x900", "--out", "p.png"},
       "--size \"8001x900\" is not WxH with 200x150 to 8000x8000 pixels"},
      {{"a.kss", "--chart", "0", "--out"}, "--out needs a value"},
      {{"a.kss", "--charts", "0", "--out", "p.png"}, "unknown option --charts"},
  };
  // The expected message is streamed into the failure so that the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(ParsePlotOptions(c.arguments).error, c.error) << c.error;
}

}  // namespace
}  // namespace kestavon
