#include "capture/byte_marks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestavon {

void MarkBytes(const uint8_t* data, size_t size, MarkerBytes markers, uint64_t* words) {
  size_t pos = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(static_cast<char>(markers.first));
  const __m128i second = _mm_set1_epi8(static_cast<char>(markers.second));
  const auto mark16 = [&](const uint8_t* p) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint64_t>(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, first), _mm_cmpeq_epi8(chunk, second)))));
  };
  for (; size - pos >= 64; pos += 64) {
    const uint8_t* const p = data + pos;
    words[pos / 64] = mark16(p) | mark16(p + 16) << 16 | mark16(p + 32) << 32 | mark16(p + 48) << 48;
  }
#endif
  for (; pos < size; pos += 64) {
    uint64_t bits = 0;
    for (size_t i = 0; i < 64 && pos + i < size; ++i) {
      const uint8_t byte = data[pos + i];
      if (byte == markers.first || byte == markers.second) bits |= uint64_t{1} << i;
    }
    words[pos / 64] = bits;
  }
}

}  // namespace kestavon
