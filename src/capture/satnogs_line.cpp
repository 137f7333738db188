/*
 * Parses and writes the one-frame-a-line text of SatNOGS frame files. A line must start with a
 * valid 19-character receive time and a '|', followed by an even-length hexadecimal field that is
 * turned into bytes; a later '|' field is kept only as the observer. LooksLikeSatnogsFile runs the
 * same parser over a file's first whole lines, and AppendSatnogsLine writes the form that the
 * parser reads back.
 */
#include "capture/satnogs_line.h"

#include "capture/hex_digits.h"
#include "decode/date_time.h"

namespace kestavon {

namespace {

constexpr size_t kTimeLength = 19;
// A file is judged by its first lines: one bad line at its top does not
// make it something else.
constexpr int kLinesToJudgeBy = 8;

bool Digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int Number(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// "2021-01-05 22:28:09" (a 'T' may stand for the blank), a valid date and time.
bool IsReceiveTime(std::string_view text) {
  // The separators are checked by position before any digit is read. For example, "2021-01-05
  // 22:28:09" splits into 2021, 01, 05, 22, 28 and 09; each part is checked to be digits, then
  // checked as a real date and time of day.
  if (text.size() != kTimeLength || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
      text[13] != ':' || text[16] != ':') {
    return false;
  }
  const std::string_view parts[] = {text.substr(0, 4),  text.substr(5, 2),  text.substr(8, 2),
                                    text.substr(11, 2), text.substr(14, 2), text.substr(17, 2)};
  for (const auto part : parts) {
    if (!Digits(part)) return false;
  }
  return IsValidDate(Number(parts[0]), Number(parts[1]), Number(parts[2])) &&
         IsValidTimeOfDay(Number(parts[3]), Number(parts[4]), Number(parts[5]));
}

}  // namespace

std::optional<SatnogsLine> ReadSatnogsLine(std::string_view line, std::string& why) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < kTimeLength || !IsReceiveTime(line.substr(0, kTimeLength))) {
    why = "no receive time";
    return std::nullopt;
  }
  if (line.size() == kTimeLength || line[kTimeLength] != '|') {
    why = "no frame";
    return std::nullopt;
  }
  std::string_view rest = line.substr(kTimeLength + 1);
  const size_t fieldEnd = rest.find('|');
  const std::string_view hex = rest.substr(0, fieldEnd);
  if (hex.empty()) {
    why = "no frame";
    return std::nullopt;
  }
  // The length is checked before decoding so that every pair in the loop has both of its digits.
  // For example, "1234" becomes 0x12 and 0x34 (1*16+2 = 18, 3*16+4 = 52).
  if (hex.size() % 2 != 0) {
    why = "the frame has an odd number of digits";
    return std::nullopt;
  }
  // rxText and observer are views into `line`, so they stay valid only as long as the caller's
  // text does.
  SatnogsLine taken;
  taken.rxText = line.substr(0, kTimeLength);
  taken.frame.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int8_t high = detail::kHexDigits[static_cast<uint8_t>(hex[i])];
    const int8_t low = detail::kHexDigits[static_cast<uint8_t>(hex[i + 1])];
    if (high < 0 || low < 0) {
      why = "the frame is not hexadecimal";
      return std::nullopt;
    }
    taken.frame.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  // Without a second '|', the frame runs to the end of the line and observer stays empty.
  // Otherwise observer is the field after that '|', up to any third '|'.
  if (fieldEnd != std::string_view::npos) {
    rest.remove_prefix(fieldEnd + 1);
    taken.observer = rest.substr(0, rest.find('|'));
  }
  return taken;
}

bool LooksLikeSatnogsFile(std::string_view firstBytes) {
  // A KISS capture is framed by FEND bytes, which no text line holds.
  if (firstBytes.find('\xc0') != std::string_view::npos) return false;
  std::string why;
  int lines = 0;
  // Only lines ended by a line feed are judged, so a probe that cuts off its last line does not
  // count that line. Blank lines still use up one of the eight.
  for (size_t end = firstBytes.find('\n'); end != std::string_view::npos && lines < kLinesToJudgeBy;
       end = firstBytes.find('\n'), ++lines) {
    if (ReadSatnogsLine(firstBytes.substr(0, end), why)) return true;
    firstBytes.remove_prefix(end + 1);
  }
  return false;
}

void AppendSatnogsLine(std::string& out, std::string_view rxText, std::span<const uint8_t> frame) {
  out += rxText;
  out += '|';
  AppendUpperHex(out, frame);
  out += '\n';
}

}  // namespace kestavon
