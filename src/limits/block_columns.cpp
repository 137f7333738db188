#include "limits/block_columns.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestavon {

BlockColumns::BlockColumns(const std::vector<size_t>& slots) : slots_(slots) {
  for (size_t c = 0; c < slots_.size();) {
#if defined(__SSE2__)
    if (c + 1 < slots_.size() && slots_[c + 1] == slots_[c] + 1) {
      pairs_.push_back(c);
      c += 2;
      continue;
    }
#endif
    singles_.push_back(c);
    ++c;
  }
}

namespace {

// Records ahead of the one being read whose values are asked for early: the
// list is read in record order, but each record spans several cache lines
// and only some of them are read, which leaves the processor's own
// look-ahead behind.
constexpr int kAhead = 16;

void Prefetch([[maybe_unused]] const double* value) {
#if defined(__GNUC__)
  __builtin_prefetch(value);
#endif
}

}  // namespace

void BlockColumns::Gather(const RecordList& records, int first, int length) {
  if (slots_.empty()) return;
  // The slots rise: the first and the last bound the lines a record is read from.
  const size_t lowest = slots_.front();
  const size_t highest = slots_.back();
  int i = 0;
#if defined(__SSE2__)
  for (; i + 2 <= length; i += 2) {
    const double* a = records.at(first + i).Values.data();
    const double* b = records.at(first + i + 1).Values.data();
    for (int ahead = first + i + kAhead; ahead <= first + i + kAhead + 1; ++ahead) {
      Prefetch(records.at(ahead).Values.data() + lowest);
      Prefetch(records.at(ahead).Values.data() + highest);
    }
    for (const size_t c : pairs_) {
      // Two neighbouring values of two records: one register each, then
      // crossed into the two columns.
      const __m128d x = _mm_loadu_pd(a + slots_[c]);
      const __m128d y = _mm_loadu_pd(b + slots_[c]);
      _mm_storeu_pd(columns_[c].data() + i, _mm_unpacklo_pd(x, y));
      _mm_storeu_pd(columns_[c + 1].data() + i, _mm_unpackhi_pd(x, y));
    }
    for (const size_t c : singles_) {
      columns_[c][static_cast<size_t>(i)] = a[slots_[c]];
      columns_[c][static_cast<size_t>(i) + 1] = b[slots_[c]];
    }
  }
#endif
  for (; i < length; ++i) {
    Prefetch(records.at(first + i + kAhead).Values.data() + lowest);
    Prefetch(records.at(first + i + kAhead).Values.data() + highest);
    const std::array<double, kChannelCount>& values = records.at(first + i).Values;
    for (size_t c = 0; c < slots_.size(); ++c) columns_[c][static_cast<size_t>(i)] = values[slots_[c]];
  }
}

}  // namespace kestavon
