/*
 * Converts between Windows-1252 bytes and UTF-8. Bytes 0x80..0x9F go through a 32-entry table of
 * code points, and every other byte is its own code point. The way back decodes UTF-8 one sequence
 * at a time and maps each code point to a byte, or to "?" when none matches.
 */
#include "windows1252.h"

#include <algorithm>
#include <array>

namespace kestavon {
namespace {

// Code points of bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, which covers every code point Windows1252CodePoint gives, since all
// are below 0x10000. For example, 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Latin-1 code points are their own byte. The rest are found by a linear scan of the table, so a
// C1 control that the table lacks, such as U+0080, gives "?".
char ToWindows1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

char32_t Windows1252CodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, Windows1252CodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80          ? 0
                      : (lead >> 5) == 0x6   ? 1
                      : (lead >> 4) == 0xE   ? 2
                      : (lead >> 3) == 0x1E  ? 3
                                             : -1;
    // A byte that starts no sequence, or a sequence cut short by the end, costs one "?" and one
    // byte. Any continuation bytes after it then give a "?" each.
    if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For C3 A9, (0xC3 & 0x1F) << 6 | 0x29 is 0xE9,
    // so the output is byte E9.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!ok) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(ToWindows1252(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::optional<std::string> Utf8ToWindows1252Exact(std::string_view utf8) {
  // Every lost character becomes one "?" more than the text held.
  std::string text = Utf8ToWindows1252(utf8);
  if (std::count(text.begin(), text.end(), '?') != std::count(utf8.begin(), utf8.end(), '?')) return std::nullopt;
  return text;
}

}  // namespace kestavon
