// The KISS framing bytes (a frame is FEND, escaped bytes, FEND) and the timestamp
// frame a capture holds before each tick: command byte 9, then the receive time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestavon::kiss {

inline constexpr uint8_t kFend = 0xC0;
inline constexpr uint8_t kFesc = 0xDB;
inline constexpr uint8_t kTfend = 0xDC;  // FESC TFEND stands for a FEND inside a frame
inline constexpr uint8_t kTfesc = 0xDD;  // FESC TFESC stands for a FESC inside a frame
inline constexpr uint8_t kTimestampCommand = 9;
inline constexpr size_t kRxStampLength = 19;  // "YYYY-MM-DD HH:MM:SS"

// `bytes` as they stand between two FENDs: each FEND and FESC escaped.
inline std::vector<uint8_t> Escaped(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  out.reserve(bytes.size() + 8);
  for (uint8_t byte : bytes) {
    if (byte == kFend) {
      out.insert(out.end(), {kFesc, kTfend});
    } else if (byte == kFesc) {
      out.insert(out.end(), {kFesc, kTfesc});
    } else {
      out.push_back(byte);
    }
  }
  return out;
}

// One frame as a capture holds it: FEND, escaped bytes, FEND.
inline std::vector<uint8_t> Framed(std::span<const uint8_t> frame) {
  std::vector<uint8_t> out{kFend};
  const std::vector<uint8_t> escaped = Escaped(frame);
  out.insert(out.end(), escaped.begin(), escaped.end());
  out.push_back(kFend);
  return out;
}

}  // namespace kestavon::kiss
