#include "limits/block_levels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace kestavon {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

// The two-at-a-time scan against the plain one, on blocks of every length
// (odd ones leave a value over) and values that test its corners: values on
// the bounds, NaNs, infinities, and 0 and -0, where which of two equal
// extremes comes first decides the result's sign.
TEST(BlockLevels, TwoAtATimeMatchesOneByOne) {
  const std::vector<LevelTest> tests{
      LevelTest(ChannelLimits{-10, -5, 5, 10, 1}),
      LevelTest(ChannelLimits{{}, 0, {}, 3, 1}),   // 0 itself is yellow
      LevelTest(ChannelLimits{-1, -1, 1, 1, 1}),   // no yellow band
      LevelTest(ChannelLimits{}),                  // no bounds: all green
  };
  const std::vector<double> corners{-10, -5, 5, 10, 0, -0.0, kNan, kInf, -kInf, 3, -1, 1, 1e308};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, corners.size() - 1);
  std::uniform_real_distribution<double> anywhere(-12, 12);
  std::uniform_int_distribution<int> kind(0, 2);
  for (const LevelTest& test : tests) {
    for (int length = 0; length <= BlockLevels::kCapacity; ++length) {
      for (int round = 0; round < 6; ++round) {
        std::vector<double> values(static_cast<size_t>(length));
        for (double& value : values) value = kind(random) == 0 ? corners[pick(random)] : anywhere(random);
        BlockLevels fast;
        BlockLevels plain;
        // The extremes carried in: a number, a zero of either sign, a NaN.
        const double carried = round == 0 ? kNan : round == 1 ? -0.0 : round == 2 ? 0.0 : anywhere(random);
        fast.min = plain.min = carried;
        fast.max = plain.max = round == 4 ? kNan : carried;
        ScanBlock(test, values.data(), length, fast);
        ScanBlockOneByOne(test, values.data(), length, plain);
        ASSERT_EQ(fast.yellow, plain.yellow) << length << " " << round;
        ASSERT_EQ(fast.red, plain.red) << length << " " << round;
        for (int i = 0; i < length; ++i) ASSERT_EQ(fast.levels[i], plain.levels[i]) << length << " " << i;
        ASSERT_EQ(Bits(fast.min), Bits(plain.min)) << length << " " << round << " " << fast.min << " " << plain.min;
        ASSERT_EQ(Bits(fast.max), Bits(plain.max)) << length << " " << round << " " << fast.max << " " << plain.max;
      }
    }
  }
}

TEST(BlockLevels, LevelsCountsAndExtremesOfAKnownBlock) {
  const LevelTest test(ChannelLimits{0, 1, 8, 9, 1});
  const std::vector<double> values{5, 1, 0, 9, kNan, 8.5, -0.0, 0.0, 12};
  BlockLevels block;
  block.min = block.max = values[0];
  ScanBlock(test, values.data(), static_cast<int>(values.size()), block);
  const std::vector<int64_t> levels(block.levels.begin(), block.levels.begin() + static_cast<long>(values.size()));
  EXPECT_EQ(levels, (std::vector<int64_t>{0, 1, 2, 2, 0, 1, 2, 2, 2}));
  EXPECT_EQ(block.yellow, 2);
  EXPECT_EQ(block.red, 5);
  // 0 came before -0: the minimum is +0, as std::min keeps the earlier.
  EXPECT_EQ(Bits(block.min), Bits(0.0));
  EXPECT_EQ(block.max, 12);
}

// The farthest value two at a time against the walk that keeps the farthest
// so far: the first of equally far values wins, whichever lane held it,
// and values on both sides of the band can be equally far.
TEST(BlockLevels, FarthestOutIsTheFirstOfTheFarthest) {
  const std::vector<double> corners{-7, 7, -5, 5, 0, kInf, -kInf, -6, 6};
  std::mt19937 random(11);
  std::uniform_int_distribution<size_t> pick(0, corners.size() - 1);
  const struct {
    double low;
    double high;
  } bands[] = {{-5, 5}, {-kInf, 5}, {-5, kInf}};
  for (const auto& band : bands) {
    for (int count = 1; count <= 40; ++count) {
      for (int round = 0; round < 20; ++round) {
        std::vector<double> values(static_cast<size_t>(count));
        for (double& value : values) value = corners[pick(random)];
        const Farthest fast = FarthestOut(band.low, band.high, values.data(), count);
        const Farthest plain = FarthestOutOneByOne(band.low, band.high, values.data(), count);
        ASSERT_EQ(fast.index, plain.index) << count << " " << round;
        ASSERT_EQ(Bits(fast.excess), Bits(plain.excess)) << count << " " << round;
      }
    }
  }
  const std::vector<double> values{1, 7, 2, -7, 7};
  EXPECT_EQ(FarthestOut(-5, 5, values.data(), 5).index, 1);
  EXPECT_EQ(FarthestOut(-5, 5, values.data(), 5).excess, 2);
}

}  // namespace
}  // namespace kestavon
