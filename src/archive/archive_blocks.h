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
#include <functional>
#include <map>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "archive/archive_store.h"

namespace kestavon::archive {

// Seconds of receive time per block: level 0 is fine enough for a view of a
// few days over a picture's width, level 1 for months, level 2 for years (a
// view of a whole mission reads a few thousand blocks of it, whatever the
// mission's size). Level 0 costs about 17 bytes of archive per data frame at
// one frame a second. Each level's width is a whole number of the finer
// one's, so that a block is the merge of the finer blocks inside it.
inline constexpr std::array<int64_t, 3> kBlockSeconds = {120, 1800, 21600};
inline constexpr int kBlockLevels = static_cast<int>(kBlockSeconds.size());
static_assert(kBlockSeconds[1] % kBlockSeconds[0] == 0 && kBlockSeconds[2] % kBlockSeconds[1] == 0);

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

// Merges the blocks of one level, taken in order of index (and of kind
// within one), into the blocks of the next coarser level: what an archive
// that keeps no blocks of that level (one of an older version) gives for it,
// and how such an archive is brought up to date. Each block made is handed
// to `made` when it is complete, in order of index and kind; false from
// `made` stops the merging.
class CoarserBlocks {
 public:
  using Made = std::function<bool(const Block&)>;
  CoarserBlocks(int level, Made made) : level_(level), made_(std::move(made)) {}
  // False once `made` has said stop.
  bool Take(const Block& finer);
  // Hands over the blocks still open; false when `made` said stop.
  bool Finish();

 private:
  bool HandOverBefore(int64_t index);
  int level_;
  Made made_;
  std::array<Block, 3> open_;  // by kind
  bool more_ = true;
};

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
