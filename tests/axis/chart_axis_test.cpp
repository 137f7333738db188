/*
 * Tests the chart axis helpers: category division counts, value scales rounded out to whole steps,
 * per-column low/high envelopes of many rows, and the mapping between rows and pixel centres. They
 * also cover marked rows, automatic label spacing and the plot layout that leaves room for the
 * labels it draws. Parameterised suites name each case from its name field, through test::CaseName
 * or a lambda that turns spaces into underscores. The layout cases measure labels at six pixels
 * per printed character, so each expected margin follows from the length of a label's text.
 */
#include "axis/chart_axis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include "support/case_names.h"

namespace kestavon::axis {
namespace {

// One row count and the division count CategoryDivisions must return for it.
struct DivisionsCase {
  const char* name;
  int rows;
  int divisions;
};

class CategoryDivisionsTest : public ::testing::TestWithParam<DivisionsCase> {};

// The cases show zero divisions up to 40 rows and rows/40 rounded half to even above that. For
// example 60 → 1.5 → 2, 100 → 2.5 → 2, 140 → 3.5 → 4, 180 → 4.5 → 4, 181 → 4.525 → 5 and 10000 →
// 250.
TEST_P(CategoryDivisionsTest, RowsOverFortyRoundHalfToEven) {
  EXPECT_EQ(CategoryDivisions(GetParam().rows), GetParam().divisions);
}

INSTANTIATE_TEST_SUITE_P(Rows, CategoryDivisionsTest,
                         ::testing::Values(DivisionsCase{"rows 0", 0, 0}, DivisionsCase{"rows 40", 40, 0},
                                           DivisionsCase{"rows 41", 41, 1}, DivisionsCase{"rows 59", 59, 1},
                                           DivisionsCase{"rows 60", 60, 2}, DivisionsCase{"rows 61", 61, 2},
                                           DivisionsCase{"rows 100", 100, 2}, DivisionsCase{"rows 140", 140, 4},
                                           DivisionsCase{"rows 180", 180, 4}, DivisionsCase{"rows 181", 181, 5},
                                           DivisionsCase{"rows 10000", 10000, 250}),
                         test::CaseName());

// Data range, whether zero must be inside the scale, and the ends, step and decimal count expected
// back.
struct ScaleCase {
  const char* name;
  double minimum, maximum;
  bool includeZero;
  double low, high, step;
  int decimals;
};

class ScaleForTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleForTest, EndsAreWholeStepsAroundTheData) {
  const ScaleCase& c = GetParam();
  const ValueScale scale = ScaleFor(c.minimum, c.maximum, 8, c.includeZero);
  EXPECT_DOUBLE_EQ(scale.low, c.low);
  EXPECT_DOUBLE_EQ(scale.high, c.high);
  EXPECT_DOUBLE_EQ(scale.step, c.step);
  EXPECT_EQ(scale.decimals, c.decimals);
}

// The ends are whole steps at or beyond the data. For -0.63 .. 0.66 the 0.2 step gives -0.8 ..
// 0.8, since -0.6 would cut off -0.63, and the scale needs one decimal to print. A zero-width
// range is still widened to at least one step.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ScaleForTest,
    ::testing::Values(
        // Bars grow from zero: the zero line is always inside.
        ScaleCase{"bars take in zero", 21.5, 27.3, true, 0, 30, 5, 0},
        // A line is scaled to its data alone.
        ScaleCase{"line fits its data", 21.5, 27.3, false, 21, 28, 1, 0},
        ScaleCase{"around zero in tenths", -0.63, 0.66, true, -0.8, 0.8, 0.2, 1},
        ScaleCase{"negative thousands", -5366, 0, true, -6000, 0, 1000, 0},
        // One value everywhere still gives a range.
        ScaleCase{"one value", 7.5, 7.5, false, 7, 8, 1, 0},
        ScaleCase{"all zero", 0, 0, true, -0.2, 0.2, 0.2, 1}),
    test::CaseName());

// 10000 rows share 681 columns, and the test takes a row's column as index*681/10000 in integer
// division: row 5001 falls in column 340 and row 7000 in column 476. The spike column's low stays
// 1.0 from its neighbours. Every column holds at least one row, so each is used.
TEST(ColumnEnvelopeTest, OneSpikeAmongTenThousandRowsStaysInItsColumn) {
  std::vector<double> values(10000, 1.0);
  values[5001] = 250.0;
  values[7000] = -40.0;
  const std::vector<ColumnSpan> spans = ColumnEnvelope(values, 681);
  ASSERT_EQ(spans.size(), 681u);
  const size_t spikeColumn = 5001u * 681u / 10000u;
  EXPECT_DOUBLE_EQ(spans[spikeColumn].high, 250.0);
  EXPECT_DOUBLE_EQ(spans[spikeColumn].low, 1.0);
  EXPECT_DOUBLE_EQ(spans[7000u * 681u / 10000u].low, -40.0);
  for (const ColumnSpan& span : spans) EXPECT_TRUE(span.used);
}

// Round trip at the first, middle and last row of several counts, with the plot from pixel 40 over
// 681 pixels. Positions left of 40 or at 721 give 0, and so does any position when there are no
// rows.
TEST(RowPlacementTest, RowAtFindsTheRowWhoseCentreIsDrawnThere) {
  for (const int rows : {1, 7, 681, 10000}) {
    for (const int row : {1, (rows + 1) / 2, rows}) {
      EXPECT_EQ(RowAt(RowCentre(row, rows, 40, 681), rows, 40, 681), row) << rows;
    }
  }
  EXPECT_EQ(RowAt(39.9, 10, 40, 681), 0);
  EXPECT_EQ(RowAt(721, 10, 40, 681), 0);
  EXPECT_EQ(RowAt(100, 0, 40, 681), 0);
}

TEST(MarkedRowsTest, EveryKthRowFromTheFirst) {
  // Marks start at row 1 and advance by the step. A step of 0 marks every row, and zero rows give
  // no marks.
  EXPECT_EQ(MarkedRows(10, 4), (std::vector<int>{1, 5, 9}));
  EXPECT_EQ(MarkedRows(3, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(MarkedRows(0, 2).empty());
}

TEST(AutomaticDivisionsTest, LabelsNeverCloserThanTheirWidth) {
  // Divisions are the fewest rows per label that give at least 50 pixels: 68 is enough on its own,
  // and 17 needs three rows, or 51 pixels. Zero rows still give one division.
  EXPECT_EQ(AutomaticDivisions(10, 50, 681), 1);   // 68 pixels a row
  EXPECT_EQ(AutomaticDivisions(40, 50, 681), 3);   // 17 pixels a row
  EXPECT_EQ(AutomaticDivisions(0, 50, 681), 1);
}

// Tick labels 6 pixels a character, as "%.*f" writes them.
int SixPixelsACharacter(double value, int decimals) {
  char text[64];
  // snprintf returns the character count of the formatted value; for example "-0.1" is 4
  // characters, or 24 pixels.
  return 6 * std::snprintf(text, sizeof text, "%.*f", decimals, value);
}

// A named PlotInput with every PlotLayout field it must produce: label and tick steps, rotation,
// the height below the plot, the value label width and the plot rectangle.
struct LayoutCase {
  const char* name;
  PlotInput in;
  int labelEvery, tickEvery;
  bool rotated;
  int categoryHeight, valueLabelWidth;
  int left, top, width, height;
};

// Lets gtest print a failing case by its name rather than by its raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class PlotLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PlotLayoutTest, PlotLeavesRoomForTheLabelsItDraws) {
  const LayoutCase& c = GetParam();
  const PlotLayout layout = LayOutPlot(c.in, SixPixelsACharacter);
  EXPECT_EQ(layout.labelEvery, c.labelEvery);
  EXPECT_EQ(layout.tickEvery, c.tickEvery);
  EXPECT_EQ(layout.rotated, c.rotated);
  EXPECT_EQ(layout.categoryHeight, c.categoryHeight);
  EXPECT_EQ(layout.valueLabelWidth, c.valueLabelWidth);
  EXPECT_EQ(layout.plot.left, c.left);
  EXPECT_EQ(layout.plot.top, c.top);
  EXPECT_EQ(layout.plot.width, c.width);
  EXPECT_EQ(layout.plot.height, c.height);
}

// The chart of the window: 681 x 289 pixels, lines 13 pixels high, time-of-day
// labels 48 pixels wide.
PlotInput WindowChart(int rows, double low, double high, bool bars, bool autoSpacing, int perLabel,
                      int perTick) {
  // Category labels have a width only when there are rows.
  return PlotInput{.width = 681, .height = 289, .rows = rows, .low = low, .high = high, .bars = bars,
                   .autoSpacing = autoSpacing, .divisionsPerLabel = perLabel, .divisionsPerTick = perTick,
                   .lineHeight = 13, .widestCategoryLabel = rows > 0 ? 48 : 0};
}

// In every case left is the value label width plus 10, and width is 681 - left - 32. For example,
// with labels "21".."28" of 12 pixels, left is 22 and width 627. Top is 12, and height is 289 - 12
// - categoryHeight - 10, for example 289 - 12 - 48 - 10 = 219 with turned labels. Heights are 267
// with no rows, 254 with one upright line and 219 turned. The 18-pixel width comes from
// three-character labels such as "-50" and "250".
INSTANTIATE_TEST_SUITE_P(
    Charts, PlotLayoutTest,
    ::testing::Values(
        // No rows: no room below for labels; the scale is -0.1 .. 0.1 and
        // "-0.1" is its widest label.
        LayoutCase{"no rows", WindowChart(0, 0, 0, true, true, 1, 1), 1, 1, false, 0, 24, 34, 12, 615, 267},
        // Ten rows have 60 pixels each: every label fits upright, one line
        // high; a line chart of 21.5 .. 27.3 is scaled 21 .. 28.
        LayoutCase{"ten rows upright", WindowChart(10, 21.5, 27.3, false, true, 7, 7), 1, 1, false, 13, 12,
                   22, 12, 627, 254},
        // 10000 rows, a label every 250: 15 pixels apart, so the labels are
        // turned and take their width below the plot; bars -50 .. 250.
        LayoutCase{"10000 rows rotated", WindowChart(10000, -40, 250, true, false, 250, 250), 250, 250, true,
                   48, 18, 28, 12, 621, 219},
        // Without automatic spacing, ticks and labels keep their own steps.
        LayoutCase{"ticks apart from labels", WindowChart(100, 0, 1, true, false, 4, 2), 4, 2, true, 48, 18,
                   28, 12, 621, 219},
        // However small the chart, the plot keeps one pixel each way.
        LayoutCase{"tiny chart", PlotInput{.width = 20, .height = 20, .lineHeight = 13}, 1, 1, false, 0, 24,
                   34, 12, 1, 1}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
      // Spaces are turned into underscores so that each case name can serve as a gtest parameter
      // name.
      std::string name = info.param.name;
      for (char& ch : name) if (ch == ' ') ch = '_';
      return name;
    });

// With top 12 and height 201, high maps to 12 and low to 212, the last pixel row. 0 lies 50 of the
// 300 units above low, so it maps to 212 - 50 * 200 / 300. Tick values run from low to high in
// whole steps, both ends included.
TEST(PlotLayoutTest, ValueYPutsTheScaleEndsOnThePlotEdges) {
  const PlotRect plot{.left = 10, .top = 12, .width = 100, .height = 201};
  const ValueScale scale{.low = -50, .high = 250, .step = 50, .decimals = 0};
  EXPECT_DOUBLE_EQ(ValueY(250, scale, plot), 12);
  EXPECT_DOUBLE_EQ(ValueY(-50, scale, plot), 212);
  EXPECT_DOUBLE_EQ(ValueY(0, scale, plot), 212 - 200.0 / 6);
  EXPECT_EQ(TickValues(scale), (std::vector<double>{-50, 0, 50, 100, 150, 200, 250}));
}

}  // namespace
}  // namespace kestavon::axis
