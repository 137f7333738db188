// The value of a server log's byte group, two hexadecimal digits or one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kestavon {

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

// The value of one byte group of a log line (two characters, or one when
// !hasSecond): its leading hexadecimal digits, 0 when the first is none. The
// general conversion with its "0x"/"&H" prefixes (tests/support) gives the
// same for every such group, as a test holds.
inline uint8_t HexGroupValue(char first, char second, bool hasSecond) {
  const int8_t high = detail::kHexDigits[static_cast<uint8_t>(first)];
  if (high < 0) return 0;
  const int8_t low = hasSecond ? detail::kHexDigits[static_cast<uint8_t>(second)] : int8_t{-1};
  if (low < 0) return static_cast<uint8_t>(high);
  return static_cast<uint8_t>(high * 16 + low);
}

// Appends `bytes` as upper-case hexadecimal text, two digits a byte: the
// form frames take in SatNOGS files and SiDS requests.
inline void AppendUpperHex(std::string& out, std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.reserve(out.size() + 2 * bytes.size());
  for (const uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0f];
  }
}

}  // namespace kestavon
