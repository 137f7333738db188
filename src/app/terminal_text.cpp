/*
 * Copies text for standard error byte by byte and writes control characters as \xNN. Utf8Length
 * decides whether a byte from 0x80 up starts a well-formed UTF-8 character. A two-byte C1 control
 * is then escaped whole, while other characters and stray bytes pass through.
 */
#include "app/terminal_text.h"

namespace kestavon {
namespace {

void Escape(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  // The high nibble comes first, so 0x1B becomes \x1B.
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// The length of the UTF-8 character at text[at], or 0 when it is none.
size_t Utf8Length(std::string_view text, size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned int value = 0;
  // 0xC0 and 0xC1 fall through to 0, since they only start overlong two-byte forms.
  if (byte >= 0xC2 && byte <= 0xDF) {
    length = 2;
    value = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    length = 3;
    value = byte & 0x0Fu;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    length = 4;
    value = byte & 0x07u;
  } else {
    return 0;
  }
  // A character cut off by the end of the text counts as none.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
      Escape(out, byte);
      ++at;
      continue;
    }
    if (byte < 0x80) {
      out += text[at++];
      continue;
    }
    const size_t length = Utf8Length(text, at);
    if (length == 0) {
      // A lone byte 0x80-0x9F is escaped, while a lone byte from 0xA0 up, such as a Latin-1
      // letter, is kept.
      if (byte <= 0x9F) {
        Escape(out, byte);
      } else {
        out += text[at];
      }
      ++at;
      continue;
    }
    // U+0080-U+009F are encoded as 0xC2 0x80 to 0xC2 0x9F, so 0xC2 0x85 comes out as \xC2\x85.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    for (size_t i = 0; i < length; ++i) {
      if (c1) {
        Escape(out, static_cast<unsigned char>(text[at + i]));
      } else {
        out += text[at + i];
      }
    }
    at += length;
  }
  return out;
}

}  // namespace kestavon
