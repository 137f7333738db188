// Hexadecimal text to a number, as the server logs write frame bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kestavon {

// An optional "0x" or "&H" prefix (any case), then hexadecimal digits read up
// to the first character that is not one. No digit gives 0. Longer texts wrap
// around in 32 bits; a log's one- and two-digit groups always give 0..255.
int32_t HexToLong(std::string_view text);

namespace detail {
constexpr int8_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int8_t>(c - 'a' + 10);
  return -1;
}
// HexDigit of every byte, by table: the log reader converts every byte
// group of every line with it.
inline constexpr std::array<int8_t, 256> kHexDigits = [] {
  std::array<int8_t, 256> digits{};
  for (int c = 0; c < 256; ++c) digits[static_cast<size_t>(c)] = HexDigit(static_cast<char>(c));
  return digits;
}();
}  // namespace detail

// HexToLong of one byte group of a log line (two characters, or one when
// !hasSecond), without the general prefix handling: for such groups both give
// the same value.
inline uint8_t HexGroupValue(char first, char second, bool hasSecond) {
  const int8_t high = detail::kHexDigits[static_cast<uint8_t>(first)];
  if (high < 0) return 0;
  const int8_t low = hasSecond ? detail::kHexDigits[static_cast<uint8_t>(second)] : int8_t{-1};
  if (low < 0) return static_cast<uint8_t>(high);
  return static_cast<uint8_t>(high * 16 + low);
}

}  // namespace kestavon
