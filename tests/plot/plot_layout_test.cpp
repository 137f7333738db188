/*
 * Checks the plot layout's JSON form: a PlotLayout written by LayoutJson and read back by
 * ReadLayoutJson must compare equal to what was written. Text that leaves fields out gets
 * defaults, so a missing colour takes the palette entry for its position and a missing source
 * reads as the session. Each malformed input gives no layout and one exact error text that names
 * the path of the faulty field, such as charts[0].channels[0].
 */
#include "plot/plot_layout.h"

#include <gtest/gtest.h>

namespace kestavon::plot {
namespace {

TEST(PlotLayout, ReadsBackWhatItWrites) {
  PlotLayout layout;
  // An archive source whose last optional field is left empty, so the round trip must also keep an
  // absent value absent.
  layout.source = {SourceChoice::Kind::Archive, "/data/passes.db", 12, 1459641600, std::nullopt};
  // The visible range is 3600 seconds wide.
  layout.from = 1459692000;
  layout.to = 1459695600;
  // Two charts, the first with channels 0 and 12, the second with channel 23. One colour is
  // written in capitals, and it must still compare equal after the round trip.
  layout.charts = {{{{0, "#1f77b4"}, {12, "#D62728"}}}, {{{23, "#2ca02c"}}}};
  const LayoutReading reading = ReadLayoutJson(LayoutJson(layout));
  ASSERT_TRUE(reading.layout) << reading.error;
  EXPECT_EQ(*reading.layout, layout);

  // A default layout with only charts set, so default source and range values must also read back
  // equal.
  PlotLayout session;
  session.charts = {{{{5, "#000000"}}}};
  EXPECT_EQ(ReadLayoutJson(LayoutJson(session)).layout, session);
}

TEST(PlotLayout, AColourLeftOutTakesThePalettes) {
  const LayoutReading reading =
      ReadLayoutJson(R"({"kestavon_plot_layout": 1, "charts": [{"channels": [{"channel": 3}, {"channel": 4}]}]})");
  ASSERT_TRUE(reading.layout) << reading.error;
  // The second channel has no colour, so it gets DefaultColour(1). The argument is the channel's
  // index within its chart.
  EXPECT_EQ(reading.layout->charts[0].channels[1].colour, DefaultColour(1));
  EXPECT_EQ(reading.layout->source.kind, SourceChoice::Kind::Session);
}

TEST(PlotLayout, ABadFileSaysWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The cases are checked in order. A field of the wrong type is reported as missing, as with the
  // channel given as the string "1". A range whose from equals or follows its to is refused.
  const Case cases[] = {
      {"", "not a JSON file"},
      {"{\"charts\": [", "not a JSON file"},
      {"[]", "the file does not hold a JSON object"},
      {R"({"charts": []})", "\"kestavon_plot_layout\" is missing"},
      {R"({"kestavon_plot_layout": 2, "charts": []})", "layout version 2 is not known"},
      {R"({"kestavon_plot_layout": 1})", "charts is missing"},
      {R"({"kestavon_plot_layout": 1, "charts": [{}]})", "charts[0].channels is missing"},
      {R"({"kestavon_plot_layout": 1, "charts": [{"channels": [{"channel": 24}]}]})",
       "charts[0].channels[0]: channel 24 is not 0 to 23"},
      {R"({"kestavon_plot_layout": 1, "charts": [{"channels": [{"channel": "1"}]}]})",
       "charts[0].channels[0].channel is missing"},
      {R"({"kestavon_plot_layout": 1, "charts": [{"channels": [{"channel": 1, "colour": "red"}]}]})",
       "charts[0].channels[0].colour is not #rrggbb"},
      {R"({"kestavon_plot_layout": 1, "range": {"from": "yesterday"}, "charts": []})",
       "range.from \"yesterday\" is not a time YYYY-MM-DD hh:mm:ss"},
      {R"({"kestavon_plot_layout": 1, "range": {"from": "2016-04-03", "to": "2016-04-02"}, "charts": []})",
       "range.from is not before range.to"},
      {R"({"kestavon_plot_layout": 1, "source": {"kind": "cloud"}, "charts": []})",
       "source.kind is neither \"session\" nor \"archive\""},
      {R"({"kestavon_plot_layout": 1, "source": {"kind": "archive"}, "charts": []})", "source.path is missing"},
      {R"({"kestavon_plot_layout": 1, "source": {"kind": "archive", "path": "a", "to": "5 May"}, "charts": []})",
       "source.to \"5 May\" is not a time YYYY-MM-DD hh:mm:ss"},
      {R"({"kestavon_plot_layout": 1, "source": {"kind": "archive", "path": "a", "from": "2016-04-03", "to": "2016-04-02"},
           "charts": []})",
       "source.from is after source.to"},
  };
  for (const Case& c : cases) {
    const LayoutReading reading = ReadLayoutJson(c.text);
    // A failed reading must hold no layout at all, not a partly filled one.
    EXPECT_FALSE(reading.layout) << c.text;
    EXPECT_EQ(reading.error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace kestavon::plot
