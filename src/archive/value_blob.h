// Channel values as the archive keeps them: each double's 8 bytes, least
// significant first, one after the other. 88 bytes for a sensor record, 104
// for a power record, and every value reads back to the same double.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kestavon::archive {

inline void PackValues(std::span<const double> values, std::vector<uint8_t>& bytes) {
  bytes.resize(values.size() * 8);
  // Every frame's values pass here: on a little-endian machine the doubles
  // already lie in memory as the archive keeps them.
  if constexpr (std::endian::native == std::endian::little) {
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return;
  }
  size_t at = 0;
  for (double value : values) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) bytes[at++] = static_cast<uint8_t>(bits >> shift);
  }
}

// As many whole values as `bytes` holds, at most values.size(); returns how
// many.
inline size_t UnpackValues(std::span<const uint8_t> bytes, std::span<double> values) {
  const size_t count = std::min(values.size(), bytes.size() / 8);
  if constexpr (std::endian::native == std::endian::little) {
    if (count > 0) std::memcpy(values.data(), bytes.data(), count * 8);
    return count;
  }
  for (size_t i = 0; i < count; ++i) {
    uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) bits = bits << 8 | bytes[i * 8 + static_cast<size_t>(b)];
    values[i] = std::bit_cast<double>(bits);
  }
  return count;
}

}  // namespace kestavon::archive
