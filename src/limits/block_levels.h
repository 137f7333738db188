// The states of a block of one channel's values, their counts and the
// values' extremes: the part of the evaluation that every record pays for,
// so taken two values at a time where the processor offers it.
#pragma once

#include <array>
#include <cstdint>

#include "limits/channel_limits.h"

namespace kestavon {

struct BlockLevels {
  static constexpr int kCapacity = 128;

  // The LimitLevel of each value (0 green, 1 yellow, 2 red), a whole word
  // each so that a level is written straight from a comparison's result.
  alignas(16) std::array<int64_t, kCapacity> levels;
  int yellow = 0;  // values in each state
  int red = 0;
  // The smallest and largest value, carried on from block to block: what
  // std::min and std::max give taken value after value, so a NaN stays only
  // when it came first and of equal values (0 and -0) the earliest stays.
  double min = 0;
  double max = 0;
};

// Takes values[0 .. length), length <= kCapacity: sets the levels and the
// counts, and carries `min` and `max` on over the values.
void ScanBlock(const LevelTest& test, const double* values, int length, BlockLevels& block);

// The same one value at a time, the plain form: used where the processor has
// no two-value instructions, and the yardstick for the faster form.
void ScanBlockOneByOne(const LevelTest& test, const double* values, int length, BlockLevels& block);

// How far a value lies beyond the green band whose nearest bounds are `low`
// and `high` (-infinity and +infinity where not given): max(0, low - value,
// value - high), never NaN.
inline double ExcessBeyond(double low, double high, double value) {
  double excess = 0;
  if (excess < low - value) excess = low - value;
  if (excess < value - high) excess = value - high;
  return excess;
}

struct Farthest {
  int index;      // in the values given
  double excess;  // ExcessBeyond of that value
};

// The first of values[0 .. count), count >= 1, with the largest excess: the
// one a walk keeping the farthest so far, replacing it only by one farther
// out, ends with.
Farthest FarthestOut(double low, double high, const double* values, int count);
Farthest FarthestOutOneByOne(double low, double high, const double* values, int count);

}  // namespace kestavon
