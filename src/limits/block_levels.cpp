#include "limits/block_levels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestavon {
namespace {

// Values one at a time into levels[0 ..), adding to the counts and carrying
// the extremes on.
void TakeOneByOne(const LevelTest& test, const double* values, int length, int64_t* levels, int& red, int& out,
                  double& min, double& max) {
  for (int i = 0; i < length; ++i) {
    const double value = values[i];
    const int isRed = (value <= test.redLow) | (value >= test.redHigh);
    const int isOut = isRed | (value <= test.yellowLow) | (value >= test.yellowHigh);
    levels[i] = isRed + isOut;
    red += isRed;
    out += isOut;
    min = std::min(min, value);
    max = std::max(max, value);
  }
}

}  // namespace

void ScanBlockOneByOne(const LevelTest& test, const double* values, int length, BlockLevels& block) {
  int red = 0;
  int out = 0;
  TakeOneByOne(test, values, length, block.levels.data(), red, out, block.min, block.max);
  block.red = red;
  block.yellow = out - red;
}

Farthest FarthestOutOneByOne(double low, double high, const double* values, int count) {
  Farthest farthest{0, ExcessBeyond(low, high, values[0])};
  for (int k = 1; k < count; ++k) {
    if (const double excess = ExcessBeyond(low, high, values[k]); excess > farthest.excess) farthest = {k, excess};
  }
  return farthest;
}

#if defined(__SSE2__)

void ScanBlock(const LevelTest& test, const double* values, int length, BlockLevels& block) {
  const __m128d redLow = _mm_set1_pd(test.redLow);
  const __m128d yellowLow = _mm_set1_pd(test.yellowLow);
  const __m128d yellowHigh = _mm_set1_pd(test.yellowHigh);
  const __m128d redHigh = _mm_set1_pd(test.redHigh);
  const __m128i zero = _mm_setzero_si128();
  __m128i reds = zero;
  __m128i outs = zero;
  // Each lane keeps the extremes of every other value. minpd(v, m) is
  // v < m ? v : m, which is std::min(m, v); maxpd likewise.
  __m128d mins = _mm_set1_pd(block.min);
  __m128d maxes = _mm_set1_pd(block.max);
  int i = 0;
  for (; i + 2 <= length; i += 2) {
    const __m128d value = _mm_loadu_pd(values + i);
    // A comparison gives all ones (-1) or 0, and is false for a NaN.
    const __m128d isRed = _mm_or_pd(_mm_cmple_pd(value, redLow), _mm_cmpge_pd(value, redHigh));
    const __m128d isOut =
        _mm_or_pd(isRed, _mm_or_pd(_mm_cmple_pd(value, yellowLow), _mm_cmpge_pd(value, yellowHigh)));
    const __m128i r = _mm_castpd_si128(isRed);
    const __m128i o = _mm_castpd_si128(isOut);
    _mm_store_si128(reinterpret_cast<__m128i*>(block.levels.data() + i), _mm_sub_epi64(zero, _mm_add_epi64(r, o)));
    reds = _mm_sub_epi64(reds, r);
    outs = _mm_sub_epi64(outs, o);
    mins = _mm_min_pd(value, mins);
    maxes = _mm_max_pd(value, maxes);
  }
  alignas(16) int64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), reds);
  int red = static_cast<int>(lanes[0] + lanes[1]);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), outs);
  int out = static_cast<int>(lanes[0] + lanes[1]);
  alignas(16) double extremes[2];
  _mm_store_pd(extremes, mins);
  double min = std::min(extremes[0], extremes[1]);
  _mm_store_pd(extremes, maxes);
  double max = std::max(extremes[0], extremes[1]);
  TakeOneByOne(test, values + i, length - i, block.levels.data() + i, red, out, min, max);
  // Values equal to a nonzero extreme all have the same bits, so which lane
  // kept it makes no difference. A zero extreme may be 0 or -0 and the
  // earliest counts: those take the values again in order.
  if (min == 0 || max == 0) {
    min = block.min;
    max = block.max;
    for (int k = 0; k < length; ++k) {
      min = std::min(min, values[k]);
      max = std::max(max, values[k]);
    }
  }
  block.red = red;
  block.yellow = out - red;
  block.min = min;
  block.max = max;
}

Farthest FarthestOut(double low, double high, const double* values, int count) {
  const __m128d lows = _mm_set1_pd(low);
  const __m128d highs = _mm_set1_pd(high);
  const __m128d zero = _mm_setzero_pd();
  const __m128d two = _mm_set1_pd(2);
  // Each lane keeps the first farthest of every other value, and where it
  // stands (as a double: exact for any index here).
  __m128d best = _mm_set1_pd(-1);  // below any excess
  __m128d bestAt = zero;
  __m128d at = _mm_set_pd(1, 0);
  int k = 0;
  for (; k + 2 <= count; k += 2) {
    const __m128d value = _mm_loadu_pd(values + k);
    // maxpd(a, b) is a > b ? a : b: the steps of ExcessBeyond.
    const __m128d excess = _mm_max_pd(_mm_sub_pd(value, highs), _mm_max_pd(_mm_sub_pd(lows, value), zero));
    const __m128d farther = _mm_cmpgt_pd(excess, best);
    best = _mm_or_pd(_mm_and_pd(farther, excess), _mm_andnot_pd(farther, best));
    bestAt = _mm_or_pd(_mm_and_pd(farther, at), _mm_andnot_pd(farther, bestAt));
    at = _mm_add_pd(at, two);
  }
  alignas(16) double excesses[2];
  alignas(16) double places[2];
  _mm_store_pd(excesses, best);
  _mm_store_pd(places, bestAt);
  // Of two lanes equally far out, the earlier value.
  const int lane = excesses[1] > excesses[0] || (excesses[1] == excesses[0] && places[1] < places[0]) ? 1 : 0;
  Farthest farthest{static_cast<int>(places[lane]), excesses[lane]};
  for (; k < count; ++k) {
    if (const double excess = ExcessBeyond(low, high, values[k]); excess > farthest.excess) farthest = {k, excess};
  }
  return farthest;
}

#else

Farthest FarthestOut(double low, double high, const double* values, int count) {
  return FarthestOutOneByOne(low, high, values, count);
}

void ScanBlock(const LevelTest& test, const double* values, int length, BlockLevels& block) {
  ScanBlockOneByOne(test, values, length, block);
}

#endif

}  // namespace kestavon
