/*
 * Tests the pure helpers behind the chart axes. They cover how many category divisions a row count
 * gets, value scales whose ends are whole steps around the data, per-pixel-column envelopes that
 * keep a few extreme rows visible, and the mapping between row numbers and pixel centres. Each
 * case gives fixed numbers and checks exact results, which pins down the rounding rules.
 */
#include "viewer/chart_axis.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestavon::chart {
namespace {

struct DivisionsCase {
  int rows;
  int divisions;
};

class CategoryDivisionsTest : public ::testing::TestWithParam<DivisionsCase> {};

// Up to 40 rows give 0 divisions; above that it is rows / 40 rounded half to even. For example, 60
// gives 1.5 → 2, 100 gives 2.5 → 2, 140 gives 3.5 → 4, 180 gives 4.5 → 4, and 59 gives 1.475 → 1.
TEST_P(CategoryDivisionsTest, RowsOverFortyRoundHalfToEven) {
  EXPECT_EQ(CategoryDivisions(GetParam().rows), GetParam().divisions);
}

INSTANTIATE_TEST_SUITE_P(Rows, CategoryDivisionsTest,
                         ::testing::Values(DivisionsCase{0, 0}, DivisionsCase{40, 0},
                                           DivisionsCase{41, 1}, DivisionsCase{59, 1},
                                           DivisionsCase{60, 2}, DivisionsCase{61, 2},
                                           DivisionsCase{100, 2}, DivisionsCase{140, 4},
                                           DivisionsCase{180, 4}, DivisionsCase{181, 5},
                                           DivisionsCase{10000, 250}));

struct ScaleCase {
  double minimum, maximum;
  bool includeZero;
  double low, high, step;
  int decimals;
};

class ScaleForTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleForTest, EndsAreWholeStepsAroundTheData) {
  const ScaleCase& c = GetParam();
  // The third argument is fixed at 8 for every case, so only the data range and includeZero vary.
  const ValueScale scale = ScaleFor(c.minimum, c.maximum, 8, c.includeZero);
  EXPECT_DOUBLE_EQ(scale.low, c.low);
  EXPECT_DOUBLE_EQ(scale.high, c.high);
  EXPECT_DOUBLE_EQ(scale.step, c.step);
  EXPECT_EQ(scale.decimals, c.decimals);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ScaleForTest,
    ::testing::Values(
        // Bars grow from zero: the zero line is always inside.
        ScaleCase{21.5, 27.3, true, 0, 30, 5, 0},
        // A line is scaled to its data alone.
        ScaleCase{21.5, 27.3, false, 21, 28, 1, 0},
        ScaleCase{-0.63, 0.66, true, -0.8, 0.8, 0.2, 1},
        ScaleCase{-5366, 0, true, -6000, 0, 1000, 0},
        // One value everywhere still gives a range.
        ScaleCase{7.5, 7.5, false, 7, 8, 1, 0},
        ScaleCase{0, 0, true, -0.2, 0.2, 0.2, 1}));

TEST(ColumnEnvelopeTest, OneSpikeAmongTenThousandRowsStaysInItsColumn) {
  std::vector<double> values(10000, 1.0);
  values[5001] = 250.0;
  values[7000] = -40.0;
  // 10000 rows are binned into 681 columns, more rows than columns, so every column receives rows
  // and is marked used.
  const std::vector<ColumnSpan> spans = ColumnEnvelope(values, 681);
  ASSERT_EQ(spans.size(), 681u);
  // Column is row * columns / rows in integer arithmetic: 5001 * 681 / 10000 = 340, and 7000 * 681
  // / 10000 = 476.
  const size_t spikeColumn = 5001u * 681u / 10000u;
  EXPECT_DOUBLE_EQ(spans[spikeColumn].high, 250.0);
  // The spike column's low stays 1.0 because the other rows binned with it all hold 1.0.
  EXPECT_DOUBLE_EQ(spans[spikeColumn].low, 1.0);
  EXPECT_DOUBLE_EQ(spans[7000u * 681u / 10000u].low, -40.0);
  for (const ColumnSpan& span : spans) EXPECT_TRUE(span.used);
}

TEST(RowPlacementTest, RowAtFindsTheRowWhoseCentreIsDrawnThere) {
  for (const int rows : {1, 7, 681, 10000}) {
    for (const int row : {1, (rows + 1) / 2, rows}) {
      // Round-trips the first, middle and last row for widths from one row up to far more rows
      // than pixels.
      EXPECT_EQ(RowAt(RowCentre(row, rows, 40, 681), rows, 40, 681), row) << rows;
    }
  }
  // With origin 40 and width 681, positions before 40 or at 721 (40 + 681) fall outside and give
  // 0, the "no row" result; zero rows also give 0.
  EXPECT_EQ(RowAt(39.9, 10, 40, 681), 0);
  EXPECT_EQ(RowAt(721, 10, 40, 681), 0);
  EXPECT_EQ(RowAt(100, 0, 40, 681), 0);
}

TEST(MarkedRowsTest, EveryKthRowFromTheFirst) {
  EXPECT_EQ(MarkedRows(10, 4), (std::vector<int>{1, 5, 9}));
  // A step of 0 marks every row rather than none.
  EXPECT_EQ(MarkedRows(3, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(MarkedRows(0, 2).empty());
}

TEST(AutomaticDivisionsTest, LabelsNeverCloserThanTheirWidth) {
  EXPECT_EQ(AutomaticDivisions(10, 50, 681), 1);   // 68 pixels a row
  EXPECT_EQ(AutomaticDivisions(40, 50, 681), 3);   // 17 pixels a row
  // With no rows, the result is still 1, not 0.
  EXPECT_EQ(AutomaticDivisions(0, 50, 681), 1);
}

}  // namespace
}  // namespace kestavon::chart
