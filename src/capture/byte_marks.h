// Where two marker bytes lie in a block of bytes, as a bitmap: bit i % 64 of
// word i / 64 is set when byte i is one of them, and bits past the block's
// end are clear. The KISS reader marks FEND and FESC: with the map it finds
// the end of each run of plain bytes with a bit scan instead of comparing
// every byte, and the map itself can be made on the read-ahead thread while
// the data is fresh in that core's cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestavon {

struct MarkerBytes {
  uint8_t first;
  uint8_t second;
};

// Words needed for a block of `size` bytes.
constexpr size_t MarkWords(size_t size) { return (size + 63) / 64; }

// Fills words[0 .. MarkWords(size)). The read-ahead thread marks every byte
// of a large capture, and it is what the reading waits on: the widest vector
// instructions the processor has are used (a third of the time of 16-byte
// ones where 64-byte compares exist).
void MarkBytes(const uint8_t* data, size_t size, MarkerBytes markers, uint64_t* words);

// The ways MarkBytes can make the map that this processor runs, narrowest
// first; MarkBytes uses the last. Tests hold them all to one result.
using MarkBytesFunction = void (*)(const uint8_t* data, size_t size, MarkerBytes markers, uint64_t* words);
struct MarkBytesVariant {
  const char* name;
  MarkBytesFunction mark;
};
std::vector<MarkBytesVariant> MarkBytesVariants();

// The first marked position at or after pos, or size when there is none.
inline size_t NextMark(const uint64_t* words, size_t pos, size_t size) {
  if (pos >= size) return size;
  size_t word = pos / 64;
  uint64_t bits = words[word] & (~uint64_t{0} << (pos % 64));
  const size_t count = MarkWords(size);
  while (bits == 0) {
    if (++word == count) return size;
    bits = words[word];
  }
  return word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
}

}  // namespace kestavon
