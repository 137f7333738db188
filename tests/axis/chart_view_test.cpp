// Zoom, pan, what is in view, and the receive-time axis, without a widget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "axis/time_text.h"
#include "axis/chart_time.h"
#include "axis/chart_view.h"
#include "support/case_names.h"

namespace kestavon::axis {
namespace {

// Both ends are compared within 1e-9 because zoom and pan work in doubles, so the results may miss
// the exact value by rounding.
void ExpectSpan(Span actual, Span expected) {
  EXPECT_NEAR(actual.begin, expected.begin, 1e-9);
  EXPECT_NEAR(actual.end, expected.end, 1e-9);
}

// Starting view, anchor position, zoom factor and the view expected back.
struct ZoomCase {
  const char* name;
  Span view;
  double anchor, factor;
  Span expected;
};
void PrintTo(const ZoomCase& c, std::ostream* out) { *out << c.name; }

class ZoomAroundTest : public ::testing::TestWithParam<ZoomCase> {};

// Over 10000 rows, at least 2 rows wide.
TEST_P(ZoomAroundTest, AnchorStaysPutAndTheViewStaysInside) {
  const ZoomCase& c = GetParam();
  // The extent is 0 .. 10000 and the minimum width is 2.
  ExpectSpan(ZoomAround(c.view, {0, 10000}, c.anchor, c.factor, 2), c.expected);
}

// "in around a quarter": 1250 is 0.25 of the way into 1000 .. 2000, and the new width 800 keeps
// that share, giving 1050 .. 1850. "out at the end": width 2000 around 9900 at 0.9 gives 8100 ..
// 10100, shifted back to 8000 .. 10000. "in below two rows": width 0.04 is raised to 2 around 102.
// "anchor outside the view": the expected 150 .. 200 is the result of anchoring at the view's end,
// 200.
INSTANTIATE_TEST_SUITE_P(
    Views, ZoomAroundTest,
    ::testing::Values(ZoomCase{"in around the middle", {0, 10000}, 5000, 0.5, {2500, 7500}},
                      // The anchor keeps its share of the view: a quarter in.
                      ZoomCase{"in around a quarter", {1000, 2000}, 1250, 0.8, {1050, 1850}},
                      ZoomCase{"in at the left edge", {0, 10000}, 0, 0.1, {0, 1000}},
                      ZoomCase{"out past the extent", {4000, 6000}, 5000, 100, {0, 10000}},
                      // Growing near the end pushes the view back inside.
                      ZoomCase{"out at the end", {9000, 10000}, 9900, 2, {8000, 10000}},
                      ZoomCase{"in below two rows", {100, 104}, 102, 0.01, {101, 103}},
                      ZoomCase{"anchor outside the view", {100, 200}, 500, 0.5, {150, 200}}),
    [](const auto& info) {
      // Spaces become underscores so each name can serve as a gtest parameter name.
      std::string name = info.param.name;
      for (char& ch : name) if (ch == ' ') ch = '_';
      return name;
    });

// Moving 10 .. 30 by -50 would give -40 .. -20, so the view stops at 0 .. 20 and keeps its width
// of 20. A move of +500 likewise stops at 80 .. 100.
TEST(PanTest, StopsAtEitherEndKeepingItsWidth) {
  const Span extent{0, 100};
  ExpectSpan(PanBy({10, 30}, extent, 15), {25, 45});
  ExpectSpan(PanBy({10, 30}, extent, -50), {0, 20});
  ExpectSpan(PanBy({10, 30}, extent, 500), {80, 100});
  // A view wider than everything is everything.
  ExpectSpan(PanBy({-50, 300}, extent, 10), {0, 100});
}

// 50 .. 50.5 is narrower than 2, so it is widened to 2 around its centre 50.25, giving 49.25 ..
// 51.25. An end beyond the extent is cut back to it, so -20 becomes 0.
TEST(BetweenTest, RubberBandEndsInEitherOrderWithinLimits) {
  const Span extent{0, 100};
  ExpectSpan(Between(60, 20, extent, 2), {20, 60});
  ExpectSpan(Between(50, 50.5, extent, 2), {49.25, 51.25});
  ExpectSpan(Between(-20, 30, extent, 2), {0, 30});
  // Fewer rows than the minimum: the whole extent.
  ExpectSpan(Between(0.2, 0.4, {0, 1}, 2), {0, 1});
}

// The view's 500 units span 600 pixels from pixel 40. Pixel 340 is 300 pixels in, which is 250 +
// 300 * 500 / 600 = 500.
TEST(PixelTest, PixelsAndPositionsConvertBothWays) {
  const Span view{250, 750};
  EXPECT_DOUBLE_EQ(ToPixel(250, view, 40, 600), 40);
  EXPECT_DOUBLE_EQ(ToPixel(750, view, 40, 600), 640);
  EXPECT_DOUBLE_EQ(FromPixel(340, view, 40, 600), 250 + 300 * 500.0 / 600);
  // The full record view places rows where the designed chart does.
  for (const int row : {1, 17, 10000}) {
    // Row r sits at position r - 0.5, so mapping it through RecordExtent must match RowCentre for
    // the same left and width. Here those are 28 and 621, the plot of the turned 10000-row layout.
    EXPECT_DOUBLE_EQ(ToPixel(row - 0.5, RecordExtent(10000), 28, 621), RowCentre(row, 10000, 28, 621));
  }
}

// Expected first and last visible rows; a first of 0 means none should be visible.
struct RowsCase {
  const char* name;
  Span view;
  int rows, first, last;
};

class VisibleRowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(VisibleRowsTest, RowsWhoseCentreIsInView) {
  const RowsCase& c = GetParam();
  const RowRange range = VisibleRows(c.view, c.rows);
  if (c.first == 0) {
    // For an empty range only count() is checked, since first and last are left unconstrained.
    EXPECT_EQ(range.count(), 0);
  } else {
    EXPECT_EQ(range.first, c.first);
    EXPECT_EQ(range.last, c.last);
  }
}

// Row r's centre is r - 0.5, and a centre on the view's edge counts as inside. 2.5 .. 5.5 takes
// centres 2.5 to 5.5, rows 3 to 6, while 2.6 .. 5.4 takes only rows 4 and 5. 0.6 .. 1.4 holds no
// centre, because rows 1 and 2 have centres 0.5 and 1.5.
INSTANTIATE_TEST_SUITE_P(Views, VisibleRowsTest,
                         ::testing::Values(RowsCase{"full view", {0, 10}, 10, 1, 10},
                                           RowsCase{"centres inside", {2.6, 5.4}, 10, 4, 5},
                                           RowsCase{"centres on the edges", {2.5, 5.5}, 10, 3, 6},
                                           RowsCase{"one row", {0, 1}, 1, 1, 1},
                                           RowsCase{"no centre in view", {0.6, 1.4}, 10, 0, 0},
                                           RowsCase{"no rows", {0, 1}, 0, 0, 0},
                                           RowsCase{"last thousand of full list", {9000, 10000}, 10000, 9001,
                                                    10000}),
                         test::CaseName());

TEST(NearestIndexTest, NearestRecordInViewFirstOfASecond) {
  // Two passes: 100..130 and 5000..5010, two records in second 110.
  const std::vector<double> times = {100, 110, 110, 120, 130, 5000, 5010};
  // last is 7 for seven times, one past the final index, so index ranges are half-open.
  const IndexRange all = VisibleIndices(times, {0, 6000});
  EXPECT_EQ(all.first, 0u);
  EXPECT_EQ(all.last, 7u);
  EXPECT_EQ(NearestIndex(times, all, 111), 1u);   // the first of second 110
  // 115 is 5 from both 110 and 120, and index 1 comes first.
  EXPECT_EQ(NearestIndex(times, all, 115), 1u);   // a tie goes to the earlier
  // 2000 is 1870 from 130 and 3000 from 5000, so index 4 is also the nearer one.
  EXPECT_EQ(NearestIndex(times, all, 2000), 4u);  // in the gap: the pass before
  EXPECT_EQ(NearestIndex(times, all, 4000), 5u);
  EXPECT_EQ(NearestIndex(times, all, 9999), 6u);
  // Zoomed onto the second pass, the first one is out of reach.
  const IndexRange second = VisibleIndices(times, {4990, 5020});
  EXPECT_EQ(second.first, 5u);
  EXPECT_EQ(second.count(), 2u);
  EXPECT_EQ(NearestIndex(times, second, 100), 5u);
  // A view holding no record gives no index at all.
  EXPECT_FALSE(NearestIndex(times, VisibleIndices(times, {200, 300}), 250).has_value());
}

// NiceRowStep rounds up to 1, 2 or 5 times a power of ten: 3 → 5 and 120 → 200. Marks fall on rows
// 1 + k*step, whatever the view's first row, so rows 7..23 with a step of 5 start at 11 rather
// than 7. An empty range such as {0, -1} gives no marks.
TEST(RowMarksTest, LabelsStayOnTheirRowsWhileTheViewMoves) {
  EXPECT_EQ(NiceRowStep(0.3), 1);
  EXPECT_EQ(NiceRowStep(1.2), 2);
  EXPECT_EQ(NiceRowStep(3), 5);
  EXPECT_EQ(NiceRowStep(7), 10);
  EXPECT_EQ(NiceRowStep(120), 200);
  EXPECT_EQ(RowMarks({1, 12}, 5), (std::vector<int>{1, 6, 11}));
  EXPECT_EQ(RowMarks({7, 23}, 5), (std::vector<int>{11, 16, 21}));
  EXPECT_EQ(RowMarks({3, 5}, 1), (std::vector<int>{3, 4, 5}));
  EXPECT_TRUE(RowMarks({0, -1}, 5).empty());
}

TEST(ColumnEnvelopeInTest, FullRecordViewMatchesTheDesignedEnvelope) {
  std::vector<double> values(10000), positions(10000);
  for (size_t i = 0; i < values.size(); ++i) {
    // 7919 scatters the values over -500..499, so neighbouring columns get different lows and
    // highs.
    values[i] = static_cast<double>((i * 7919) % 1000) - 500;
    positions[i] = static_cast<double>(i) + 0.5;
  }
  const std::vector<ColumnSpan> designed = ColumnEnvelope(values, 621);
  const std::vector<ColumnSpan> general =
      ColumnEnvelopeIn(positions, 0.5, values, {0, values.size()}, RecordExtent(10000), 621);
  ASSERT_EQ(general.size(), designed.size());
  for (size_t c = 0; c < designed.size(); ++c) {
    EXPECT_EQ(general[c].used, designed[c].used) << c;
    EXPECT_EQ(general[c].low, designed[c].low) << c;
    EXPECT_EQ(general[c].high, designed[c].high) << c;
  }
}

TEST(ColumnEnvelopeInTest, ZoomedViewTakesOnlyRecordsInView) {
  // Rows 1..2000 with a spike at row 1500; the view shows rows 1001..2000
  // over 100 columns: the spike lies in column 49, 10 rows a column.
  std::vector<double> values(2000, 1.0), positions(2000);
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<double>(i) + 0.5;
  values[1499] = 80;
  // Position 10.5 lies before the view, so no column's low may reach -99.
  values[10] = -99;  // out of view
  const Span view{1000, 2000};
  const std::vector<ColumnSpan> spans =
      ColumnEnvelopeIn(positions, 0.5, values, VisibleIndices(positions, view), view, 100);
  // Position 1499.5 is 499.5 into a view of 10 units per column, so it lands in column 49.
  EXPECT_DOUBLE_EQ(spans[49].high, 80);
  for (const ColumnSpan& span : spans) {
    EXPECT_TRUE(span.used);
    EXPECT_GE(span.low, 1.0);
  }
}

// The gaps in pass are 5, 5, 5, 5, 5380, 5 and 5, with median 5 and threshold 60. The gaps in slow
// are 100, 100, 100 and 9700, with median 100 and threshold 1000. Only the 5380 and 9700 gaps
// exceed their thresholds. With no step, the threshold is infinite, so no gap splits.
TEST(GapTest, PassesAreSplitWhereRecordsAreFarApart) {
  const std::vector<double> pass = {0, 5, 10, 15, 20, 5400, 5405, 5410};
  EXPECT_EQ(MedianStep(pass), 5.0);
  EXPECT_DOUBLE_EQ(GapThreshold(MedianStep(pass)), 60);
  const std::vector<double> slow = {0, 100, 200, 300, 10000};
  EXPECT_DOUBLE_EQ(GapThreshold(MedianStep(slow)), 1000);
  // One record, or all in one second: nothing to split.
  EXPECT_FALSE(MedianStep(std::vector<double>{7}).has_value());
  EXPECT_FALSE(MedianStep(std::vector<double>{7, 7, 7}).has_value());
  EXPECT_TRUE(std::isinf(GapThreshold(std::nullopt)));
}

// Receive times are named in the form the stations write them.
TEST(TimeText, ReadsBackAsTheSameInstant) {
  // -1 checks that an instant before 0 also comes back through the 19-character text.
  for (const int64_t seconds : {int64_t{0}, int64_t{1459692309}, int64_t{1456790399}, int64_t{-1}}) {
    const std::string text = TimeText(seconds);
    EXPECT_EQ(text.size(), 19u) << text;
    EXPECT_EQ(ReceiveInstant(text), seconds) << text;
  }
}

// Span of the view in seconds, with the tick step, label form and first label text expected for
// it.
struct TicksCase {
  const char* name;
  double span;  // seconds in view, from 2016-04-03 14:05:09.5
  double step;
  TimeLabel form;
  const char* firstLabel;
};
void PrintTo(const TicksCase& c, std::ostream* out) { *out << c.name; }

class TimeTicksTest : public ::testing::TestWithParam<TicksCase> {};

// 600 pixels; labels 48 ("00:00:00"), 30 ("00:00") and 60 ("0000-00-00")
// pixels wide, 8 apart.
TEST_P(TimeTicksTest, StepAndLabelFormFitTheSpan) {
  const TicksCase& c = GetParam();
  // The view starts at a half second, so the first tick is the next whole multiple of the step
  // after it.
  const double begin = 1459692309.5;
  const ChartTimeTicks chartTicks = ChartTimeTicksFor({begin, begin + c.span}, 600, {48, 30, 60});
  const TimeTicks& ticks = chartTicks.ticks;
  const double step = StepSeconds(ticks.step);
  EXPECT_DOUBLE_EQ(step, c.step);
  EXPECT_EQ(chartTicks.form, c.form);
  ASSERT_FALSE(ticks.at.empty());
  EXPECT_EQ(TimeLabelText(static_cast<int64_t>(ticks.at.front()), chartTicks.form), c.firstLabel);
  for (size_t i = 0; i < ticks.at.size(); ++i) {
    EXPECT_GE(ticks.at[i], begin);
    EXPECT_LE(ticks.at[i], begin + c.span);
    // Every tick is a whole multiple of the step in seconds and lies inside the view.
    EXPECT_DOUBLE_EQ(std::fmod(ticks.at[i], step), 0);
  }
  // Labels never closer than their width and the gap.
  const int labelWidth = c.form == TimeLabel::Seconds ? 48 : c.form == TimeLabel::Minutes ? 30 : 60;
  // Pixels between ticks are step * 600 / span. For two hours, 600 seconds give 50 pixels, which
  // is at least 30 + 8 for minutes labels. For ten days, one day would give only 60 pixels, under
  // 60 + 8, so the step is two days, or 120 pixels.
  EXPECT_GE(step * 600 / c.span, labelWidth + 8 - 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Spans, TimeTicksTest,
                         ::testing::Values(TicksCase{"ten seconds", 10, 1, TimeLabel::Seconds, "14:05:10"},
                                           TicksCase{"a minute", 60, 10, TimeLabel::Seconds, "14:05:10"},
                                           TicksCase{"two hours", 7200, 600, TimeLabel::Minutes, "14:10"},
                                           TicksCase{"ten days", 864000, 172800, TimeLabel::Days, "2016-04-05"},
                                           TicksCase{"ten years", 3.2e8, 43200000, TimeLabel::Days,
                                                     "2016-07-18"}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) if (ch == ' ') ch = '_';
                           return name;
                         });

// A width that ignores the value, 6 * (4 + decimals), keeps both layouts' value labels the same.
TEST(PlotLayoutTest, AnyOtherViewAddsTheRangeLineAndUprightLabels) {
  PlotInput in{.width = 681, .height = 289, .rows = 10000, .low = -40, .high = 250, .bars = true,
               .autoSpacing = false, .divisionsPerLabel = 250, .divisionsPerTick = 250, .lineHeight = 13,
               .widestCategoryLabel = 48};
  auto width = [](double, int decimals) { return 6 * (4 + decimals); };
  const PlotLayout designed = LayOutPlot(in, width);
  in.rangeLine = true;
  const PlotLayout other = LayOutPlot(in, width);
  EXPECT_TRUE(designed.rotated);
  EXPECT_FALSE(other.rotated);
  EXPECT_EQ(other.categoryHeight, 13);
  // The range line takes one line height, 13 pixels, above the plot.
  EXPECT_EQ(other.plot.top, designed.plot.top + 13);
  // Upright labels take less room than the designed turned ones, even with
  // the range line on top.
  EXPECT_EQ(other.plot.bottom(), designed.plot.bottom() + 48 - 13);
}

}  // namespace
}  // namespace kestavon::axis
