/*
 * Slow, general reference versions of the byte conversions: 16-bit fields read from FrameBuf in
 * either byte order, a run of bytes read as a little-endian number of any width, and hexadecimal
 * text read as a 32-bit value. The functions keep no state; only BytesToNumber reports, through
 * the caller's message callback.
 */
#include "support/reference_conversions.h"

#include <cmath>

#include "capture/hex_digits.h"

namespace kestavon::test {
namespace {

constexpr char kBoundsMessage[] = "Start record can not be greater then End record...!";

int16_t FieldFromPair(uint8_t low, uint8_t high) {
  // high is promoted to int before the shift, and the cast to int16_t makes the top bit the sign:
  // low 0x34 and high 0xFF give 0xFF34, that is -204.
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

}  // namespace

int16_t GetInt16BE(const TelemetryState& state, int offset) {
  return FieldFromPair(state.FrameBuf.at(static_cast<size_t>(offset) + 1),
                       state.FrameBuf.at(static_cast<size_t>(offset)));
}

int16_t GetInt16LE(const TelemetryState& state, int offset) {
  return FieldFromPair(state.FrameBuf.at(static_cast<size_t>(offset)),
                       state.FrameBuf.at(static_cast<size_t>(offset) + 1));
}

double BytesToNumber(std::span<const uint8_t> bytes, int32_t& start, int32_t& end, bool unsignedFlag,
                     const ConversionMessage& message) {
  const auto upper = static_cast<int64_t>(bytes.size());
  if (end < 1) end = static_cast<int32_t>(upper);
  // start 0 passes this check and is turned away just below with 0, not -1.
  if (start > end || start < 0) {
    if (message) message(kBoundsMessage);
    return -1;
  }
  // The index runs in a 16-bit counter; a run that would need a larger index,
  // or any position outside the array, fails quietly with 0.
  if (start < 1 || end > upper || (end > start && end > INT16_MAX)) return 0;
  auto at = [&](int64_t i) { return static_cast<double>(bytes[static_cast<size_t>(i - 1)]); };
  double result = at(start);
  double weight = 1;
  for (int64_t i = int64_t{start} + 1; i <= end; ++i) {
    weight *= 256;
    const double byte = at(i);
    // Only the last byte of a run of two or more is read as signed: bytes {0x01, 0xFF} from 1 to 2
    // give 1 + (255 - 256) * 256 = -255, or 65281 with unsignedFlag.
    if (i < end || unsignedFlag || byte <= 127) {
      result += byte * weight;
    } else {
      result += (byte - 256) * weight;
    }
    // A run too long for a double overflows, which fails the conversion.
    if (!std::isfinite(weight) || !std::isfinite(result)) return 0;
  }
  return result;
}

int32_t HexToLong(std::string_view text) {
  if (text.size() >= 2) {
    const char a = text[0];
    const char b = text[1];
    if ((a == '0' && (b == 'x' || b == 'X')) || (a == '&' && (b == 'h' || b == 'H'))) {
      text.remove_prefix(2);
    }
  }
  uint32_t value = 0;
  for (const char c : text) {
    const int8_t digit = detail::HexDigit(c);
    // Reading stops at the first non-digit, so "1G2" gives 1, and "FFFFFFFF" wraps to -1.
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return static_cast<int32_t>(value);
}

}  // namespace kestavon::test
