/*
 * Strips one optional "0x" or "&H" prefix, then folds in hexadecimal digits up to the first other
 * character.
 */
#include "capture/hex_to_long.h"

namespace kestavon {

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
    if (digit < 0) break;
    // Unsigned, so overflow wraps; "FFFFFFFF" comes back as -1.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return static_cast<int32_t>(value);
}

}  // namespace kestavon
