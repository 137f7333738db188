#include "capture/byte_marks.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kestavon {
namespace {

// Every position of blocks of every length up to a few words, with the
// markers dense, sparse and absent: the map and the scan over it agree with
// a byte-by-byte search, and no bit is set past the block's end.
// Each way of making the map this processor runs is held to the same result.
TEST(ByteMarksTest, NextMarkFindsWhatAByteSearchFinds) {
  const MarkerBytes markers{0xC0, 0xDB};
  for (const MarkBytesVariant& variant : MarkBytesVariants()) {
    SCOPED_TRACE(variant.name);
    std::mt19937 random(7);
    for (const int density : {0, 3, 40, 255}) {
      for (size_t size = 0; size <= 200; ++size) {
        std::vector<uint8_t> data(size);
        for (uint8_t& byte : data) {
          const int roll = static_cast<int>(random() % 256);
          byte = roll < density ? (roll % 2 ? 0xC0 : 0xDB) : static_cast<uint8_t>(random() % 0xC0);
        }
        std::vector<uint64_t> words(MarkWords(size) + 1, ~uint64_t{0});
        variant.mark(data.data(), size, markers, words.data());
        if (size % 64 != 0) {
          EXPECT_EQ(words[size / 64] >> (size % 64), 0u) << size;
        }
        EXPECT_EQ(words[MarkWords(size)], ~uint64_t{0}) << "written past the map: " << size;
        for (size_t pos = 0; pos <= size; ++pos) {
          size_t expected = pos;
          while (expected < size && data[expected] != 0xC0 && data[expected] != 0xDB) ++expected;
          ASSERT_EQ(NextMark(words.data(), pos, size), expected)
              << "size " << size << " pos " << pos;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestavon
