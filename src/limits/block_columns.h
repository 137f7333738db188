// A block of records' values turned into one column per channel, so that a
// channel's values lie side by side for the block scan. Each record is read
// once for all the channels.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "decode/telemetry_state.h"
#include "limits/block_levels.h"

namespace kestavon {

class BlockColumns {
 public:
  static constexpr int kCapacity = BlockLevels::kCapacity;

  // Column c takes the values of slots[c] (TlmRecord::Values), in rising order.
  explicit BlockColumns(const std::vector<size_t>& slots);

  // Records first .. first + length - 1 of `records`, length <= kCapacity.
  void Gather(const RecordList& records, int first, int length);
  const double* Column(size_t c) const { return columns_[c].data(); }

 private:
  std::vector<size_t> slots_;
  // Columns whose slots are neighbours (c and c + 1) are filled together,
  // two records at a time; the others one value at a time.
  std::vector<size_t> pairs_;
  std::vector<size_t> singles_;
  // A column's length is padded off a power of two: columns 1 KiB apart
  // would put a record's values at the same low address bits, which the
  // processor takes for overlapping loads and stores.
  std::array<std::array<double, kCapacity + 8>, kChannelCount> columns_;
};

}  // namespace kestavon
