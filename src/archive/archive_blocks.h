// Envelopes of the archive's records per block of receive time, kept beside
// the frames so that a plot of the whole mission reads a few thousand blocks
// instead of every record. A block holds the frames of one kind whose
// receive instant falls in [index * width, (index + 1) * width) for the
// width of its level; per channel it keeps the minimum, maximum, first and
// last value and the sum, so that no peak is lost and a mean can be had.
// Frames without a valid receive time belong to no block.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "archive/archive_store.h"

namespace kestavon::archive {

// Seconds of receive time per block: level 0 is fine enough for a view of a
// few days over a picture's width, level 1 for months. Level 0 costs about
// 17 bytes of archive per data frame at one frame a second.
inline constexpr std::array<int64_t, 2> kBlockSeconds = {120, 1800};
inline constexpr int kBlockLevels = static_cast<int>(kBlockSeconds.size());

// The block of an instant at a level (rounded down, also before 1970).
int64_t BlockIndex(int level, int64_t rxUtc);

struct ChannelEnvelope {
  double min = 0;
  double max = 0;
  double first = 0;  // the value of the block's earliest frame
  double last = 0;   // and of its latest (of the last added at that instant)
  double sum = 0;
  bool operator==(const ChannelEnvelope&) const = default;
};

struct Block {
  FrameKind kind = FrameKind::Sensor;
  int level = 0;
  int64_t index = 0;
  int64_t count = 0;      // frames in it
  int64_t firstTime = 0;  // receive instants of its earliest and latest frame
  int64_t lastTime = 0;
  std::vector<ChannelEnvelope> channels;  // 11 (sensor), 13 (power), none (beacon)

  // Takes in one frame received at `rxUtc` with these values.
  void Add(int64_t rxUtc, std::span<const double> values);
  // Takes in the frames of another block of the same kind, level and index.
  void Merge(const Block& other);
  bool operator==(const Block&) const = default;
};

// The block's count, times and envelopes as the archive keeps them (little
// endian, 8 bytes each), and back; false for bytes that are no block.
void PackBlock(const Block& block, std::vector<uint8_t>& bytes);
bool UnpackBlock(std::span<const uint8_t> bytes, Block& block);
// The count and times of a block from the first 24 of its `size` bytes;
// false for what UnpackBlock would refuse by its size or its times.
bool UnpackBlockSpan(std::span<const uint8_t> head, size_t size, BlockSpan& span);

// Blocks being filled by frames added since the last flush, at every level.
class BlockAccumulator {
 public:
  void Add(FrameKind kind, int64_t rxUtc, std::span<const double> values);
  size_t size() const { return blocks_.size(); }
  bool empty() const { return blocks_.empty(); }
  // Hands over every block and forgets them.
  template <typename Visit>
  void Drain(Visit visit) {
    for (auto& [key, block] : blocks_) visit(block);
    Clear();
  }
  void Clear() {
    blocks_.clear();
    last_ = {};
  }

 private:
  std::map<std::tuple<int, int, int64_t>, Block> blocks_;  // level, kind, index
  // The block each level and kind had last: frames come mostly in order of
  // time, so this is nearly always the next one's block too.
  std::array<std::array<Block*, 3>, kBlockLevels> last_{};
};

}  // namespace kestavon::archive
