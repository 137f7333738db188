// Builders for telemetry frames and their KISS and server log encodings.
// Frames are byte vectors that start with the KISS command byte, so frame[k-1]
// is FrameBuf position k.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/kiss_bytes.h"
#include "decode/frame_decoder.h"

namespace kestavon::test {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes& frame, int position, uint8_t value) { frame.at(static_cast<size_t>(position - 1)) = value; }
inline void PutLE(Bytes& frame, int position, int16_t value) {
  Put(frame, position, static_cast<uint8_t>(value & 0xFF));
  Put(frame, position + 1, static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF));
}
inline void PutBE(Bytes& frame, int position, int16_t value) {
  Put(frame, position, static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF));
  Put(frame, position + 1, static_cast<uint8_t>(value & 0xFF));
}

// A sensor frame (117 bytes) with the clock bytes year-2000, month, day,
// hour, minute, second at positions 18..23.
inline Bytes SensorFrame(std::array<uint8_t, 6> clock = {16, 4, 3, 14, 5, 9}) {
  Bytes frame(kSensorFrameLen, 0);
  for (int i = 0; i < 6; ++i) Put(frame, 18 + i, clock[static_cast<size_t>(i)]);
  return frame;
}
inline Bytes PowerFrame() { return Bytes(kPowerFrameLen, 0); }
inline Bytes BeaconFrame(const std::string& text22) {
  Bytes frame(kBeaconFrameLen, 0);
  for (size_t i = 0; i < 22 && i < text22.size(); ++i) frame[17 + i] = static_cast<uint8_t>(text22[i]);
  return frame;
}
inline Bytes TimestampFrame(const std::string& stamp) {
  // Sized once: growing a one-byte vector trips a false -Warray-bounds in GCC 12.
  Bytes frame(1 + stamp.size(), kiss::kTimestampCommand);
  std::copy(stamp.begin(), stamp.end(), frame.begin() + 1);
  return frame;
}

// FEND, escaped bytes, FEND.
inline Bytes Kiss(const Bytes& frame) { return kiss::Framed(frame); }
inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A server log line (without its line feed): stamp, separator, the frame
// without its command byte as upper-case hexadecimal with KISS escaping.
inline std::string LogLine(const std::string& stamp19, const Bytes& frame) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line = stamp19 + " ";
  const Bytes escaped = Kiss(frame);
  for (size_t i = 2; i + 1 < escaped.size(); ++i) {  // skip FEND and command byte
    line.push_back(kDigits[escaped[i] >> 4]);
    line.push_back(kDigits[escaped[i] & 0x0F]);
  }
  return line;
}

}  // namespace kestavon::test
