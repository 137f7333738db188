/*
 * Builds the marker bitmap for a block of bytes in several ways that must give the same words.
 * Each vector form takes whole 64-byte groups, compares every byte against both markers at once
 * and packs the results into one word. It leaves the last partial group to MarkRest, which is also
 * the whole of the plain form. MarkBytesVariants lists the forms this processor can run, narrowest
 * first, and MarkBytes keeps the last in a function-local static, so the processor check runs
 * once.
 */
#include "capture/byte_marks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTAVON_X86_MARKS 1
#endif

namespace kestavon {
namespace {

// The words from `pos` (a multiple of 64) to the block's end, a byte at a time.
void MarkRest(const uint8_t* data, size_t pos, size_t size, MarkerBytes markers, uint64_t* words) {
  for (; pos < size; pos += 64) {
    uint64_t bits = 0;
    // The bound on i stops at the block's end, so a final partial word keeps its higher bits
    // clear.
    for (size_t i = 0; i < 64 && pos + i < size; ++i) {
      const uint8_t byte = data[pos + i];
      if (byte == markers.first || byte == markers.second) bits |= uint64_t{1} << i;
    }
    words[pos / 64] = bits;
  }
}

void MarkBytesPlain(const uint8_t* data, size_t size, MarkerBytes markers, uint64_t* words) {
  MarkRest(data, 0, size, markers, words);
}

#if defined(KESTAVON_X86_MARKS) && defined(__SSE2__)
void MarkBytesSse2(const uint8_t* data, size_t size, MarkerBytes markers, uint64_t* words) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(markers.first));
  const __m128i second = _mm_set1_epi8(static_cast<char>(markers.second));
  const auto mark16 = [&](const uint8_t* p) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // movemask gives one bit per byte of the 16, the lowest byte in bit 0, matching bit i for byte
    // i.
    return static_cast<uint64_t>(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, first), _mm_cmpeq_epi8(chunk, second)))));
  };
  size_t pos = 0;
  for (; size - pos >= 64; pos += 64) {
    const uint8_t* const p = data + pos;
    // The four 16-bit masks go to bits 0, 16, 32 and 48 in load order, so byte pos+i still lands
    // on bit i.
    words[pos / 64] = mark16(p) | mark16(p + 16) << 16 | mark16(p + 32) << 32 | mark16(p + 48) << 48;
  }
  MarkRest(data, pos, size, markers, words);
}

// target("avx2") lets this one function use AVX2 in a build that does not enable it elsewhere; it
// is listed only after MarkBytesVariants has seen the processor support it.
__attribute__((target("avx2"))) void MarkBytesAvx2(const uint8_t* data, size_t size, MarkerBytes markers,
                                                   uint64_t* words) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(markers.first));
  const __m256i second = _mm256_set1_epi8(static_cast<char>(markers.second));
  size_t pos = 0;
  for (; size - pos >= 64; pos += 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + pos));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + pos + 32));
    const auto lowBits = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(low, first), _mm256_cmpeq_epi8(low, second))));
    const auto highBits = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(high, first), _mm256_cmpeq_epi8(high, second))));
    words[pos / 64] = uint64_t{lowBits} | uint64_t{highBits} << 32;
  }
  MarkRest(data, pos, size, markers, words);
}

__attribute__((target("avx512bw"))) void MarkBytesAvx512(const uint8_t* data, size_t size, MarkerBytes markers,
                                                         uint64_t* words) {
  const __m512i first = _mm512_set1_epi8(static_cast<char>(markers.first));
  const __m512i second = _mm512_set1_epi8(static_cast<char>(markers.second));
  size_t pos = 0;
  for (; size - pos >= 64; pos += 64) {
    const __m512i chunk = _mm512_loadu_si512(data + pos);
    // The byte compares give 64-bit masks directly, one bit per byte, so no packing is needed.
    words[pos / 64] = _mm512_cmpeq_epi8_mask(chunk, first) | _mm512_cmpeq_epi8_mask(chunk, second);
  }
  MarkRest(data, pos, size, markers, words);
}
#endif

}  // namespace

std::vector<MarkBytesVariant> MarkBytesVariants() {
  std::vector<MarkBytesVariant> variants{{"plain", MarkBytesPlain}};
#if defined(KESTAVON_X86_MARKS) && defined(__SSE2__)
  __builtin_cpu_init();
  variants.push_back({"sse2", MarkBytesSse2});
  if (__builtin_cpu_supports("avx2")) variants.push_back({"avx2", MarkBytesAvx2});
  if (__builtin_cpu_supports("avx512bw")) variants.push_back({"avx512bw", MarkBytesAvx512});
#endif
  return variants;
}

void MarkBytes(const uint8_t* data, size_t size, MarkerBytes markers, uint64_t* words) {
  // The widest this processor runs, chosen once.
  static const MarkBytesFunction widest = MarkBytesVariants().back().mark;
  widest(data, size, markers, words);
}

}  // namespace kestavon
