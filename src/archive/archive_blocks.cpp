/*
 * Builds, merges and packs the per-block envelopes of receive time. BlockAccumulator adds each
 * frame to its block at every level at once. CoarserBlocks builds one coarser level from finished
 * blocks of the next finer level, which must come in order of index. A packed block is 24 bytes of
 * count and times followed by 40 bytes per channel.
 */
#include "archive/archive_blocks.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace kestavon::archive {
namespace {

void PutWord(std::vector<uint8_t>& bytes, uint64_t word) {
  // The lowest byte goes first, so the packed words are little endian on any machine.
  for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

uint64_t GetWord(std::span<const uint8_t> bytes, size_t at) {
  uint64_t word = 0;
  for (int b = 7; b >= 0; --b) word = word << 8 | bytes[at + static_cast<size_t>(b)];
  return word;
}

}  // namespace

int64_t BlockIndex(int level, int64_t rxUtc) {
  const int64_t width = kBlockSeconds[static_cast<size_t>(level)];
  // Rounds toward minus infinity. At width 120, instant -1 gives block -1 and 119 gives block 0,
  // whereas plain division would put -1 in block 0.
  return rxUtc >= 0 ? rxUtc / width : -((-rxUtc + width - 1) / width);
}

void Block::Add(int64_t rxUtc, std::span<const double> values) {
  if (count == 0) {
    firstTime = lastTime = rxUtc;
    channels.resize(values.size());
    for (size_t c = 0; c < values.size(); ++c) channels[c] = {values[c], values[c], values[c], values[c], values[c]};
    count = 1;
    return;
  }
  // Values beyond the block's channels are ignored, and channels a shorter frame lacks keep their
  // envelopes.
  const size_t n = std::min(values.size(), channels.size());
  for (size_t c = 0; c < n; ++c) {
    ChannelEnvelope& e = channels[c];
    e.min = std::min(e.min, values[c]);
    e.max = std::max(e.max, values[c]);
    e.sum += values[c];
    if (rxUtc < firstTime) e.first = values[c];
    // Because of >=, among frames at the latest instant the one added last gives last. Because of
    // <, the first frame added at the earliest instant keeps first.
    if (rxUtc >= lastTime) e.last = values[c];
  }
  firstTime = std::min(firstTime, rxUtc);
  lastTime = std::max(lastTime, rxUtc);
  ++count;
}

void Block::Merge(const Block& other) {
  if (other.count == 0) return;
  if (count == 0) {
    *this = other;
    return;
  }
  const size_t n = std::min(other.channels.size(), channels.size());
  for (size_t c = 0; c < n; ++c) {
    ChannelEnvelope& e = channels[c];
    const ChannelEnvelope& o = other.channels[c];
    e.min = std::min(e.min, o.min);
    e.max = std::max(e.max, o.max);
    e.sum += o.sum;
    if (other.firstTime < firstTime) e.first = o.first;
    // The ties match Add: other's last wins on an equal last time, but other's first wins only on
    // a strictly earlier one.
    if (other.lastTime >= lastTime) e.last = o.last;
  }
  firstTime = std::min(firstTime, other.firstTime);
  lastTime = std::max(lastTime, other.lastTime);
  count += other.count;
}

void PackBlock(const Block& block, std::vector<uint8_t>& bytes) {
  bytes.clear();
  bytes.reserve(24 + block.channels.size() * 40);
  PutWord(bytes, static_cast<uint64_t>(block.count));
  PutWord(bytes, static_cast<uint64_t>(block.firstTime));
  PutWord(bytes, static_cast<uint64_t>(block.lastTime));
  for (const ChannelEnvelope& e : block.channels) {
    for (double value : {e.min, e.max, e.first, e.last, e.sum}) PutWord(bytes, std::bit_cast<uint64_t>(value));
  }
}

bool UnpackBlock(std::span<const uint8_t> bytes, Block& block) {
  // A block has at most 16 channels. A size of 24 + 40 * 11 = 464 is an 11-channel block, and 24
  // alone is a block with no channels.
  if (bytes.size() < 24 || (bytes.size() - 24) % 40 != 0 || (bytes.size() - 24) / 40 > 16) return false;
  block.count = static_cast<int64_t>(GetWord(bytes, 0));
  block.firstTime = static_cast<int64_t>(GetWord(bytes, 8));
  block.lastTime = static_cast<int64_t>(GetWord(bytes, 16));
  if (block.count <= 0 || block.firstTime > block.lastTime) return false;
  block.channels.resize((bytes.size() - 24) / 40);
  size_t at = 24;
  for (ChannelEnvelope& e : block.channels) {
    for (double* value : {&e.min, &e.max, &e.first, &e.last, &e.sum}) {
      *value = std::bit_cast<double>(GetWord(bytes, at));
      at += 8;
    }
  }
  return true;
}

bool UnpackBlockSpan(std::span<const uint8_t> head, size_t size, BlockSpan& span) {
  if (head.size() < 24 || size < 24 || (size - 24) % 40 != 0 || (size - 24) / 40 > 16) return false;
  span.count = static_cast<int64_t>(GetWord(head, 0));
  span.firstTime = static_cast<int64_t>(GetWord(head, 8));
  span.lastTime = static_cast<int64_t>(GetWord(head, 16));
  return span.count > 0 && span.firstTime <= span.lastTime;
}

bool CoarserBlocks::HandOverBefore(int64_t index) {
  for (Block& block : open_) {
    if (!more_) break;
    // Only blocks with an index before the incoming one are complete. Since finer blocks arrive in
    // order of index, no later finer block can fall into them.
    if (block.count == 0 || block.index >= index) continue;
    more_ = made_(block);
    block = Block{};
  }
  return more_;
}

bool CoarserBlocks::Take(const Block& finer) {
  if (!more_ || finer.count == 0) return more_;
  const int64_t index = BlockIndex(level_, finer.firstTime);
  if (!HandOverBefore(index)) return false;
  // There is one open block per kind, indexed by the kind's value, which must be below 3.
  Block& block = open_[static_cast<size_t>(finer.kind)];
  if (block.count == 0) {
    block = finer;
    // A copy of the finer block takes the coarser level and index. For example, a level 0 block
    // starting at 3600 s goes into level 1 index 2.
    block.level = level_;
    block.index = index;
  } else {
    block.Merge(finer);
  }
  return true;
}

bool CoarserBlocks::Finish() { return HandOverBefore(std::numeric_limits<int64_t>::max()); }

void BlockAccumulator::Add(FrameKind kind, int64_t rxUtc, std::span<const double> values) {
  for (int level = 0; level < kBlockLevels; ++level) {
    const int64_t index = BlockIndex(level, rxUtc);
    Block*& last = last_[static_cast<size_t>(level)][static_cast<size_t>(kind)];
    // The cached pointer stays valid because std::map never moves its elements on insert. A new
    // key gives an empty block, which is then labelled.
    if (last == nullptr || last->index != index) {
      last = &blocks_[{level, static_cast<int>(kind), index}];
      if (last->count == 0) {
        last->kind = kind;
        last->level = level;
        last->index = index;
      }
    }
    last->Add(rxUtc, values);
  }
}

}  // namespace kestavon::archive
