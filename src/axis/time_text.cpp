/*
 * Reads receive texts into instants and writes instants back as text. ReceiveInstant checks the
 * fixed 19-character layout, hands the date to ReadDate and the time to ReadTimeOfDay, and passes
 * the result through SecondsOf. ReadDate and ReadTimeOfDay parse fixed-width fields with
 * ReadDigits and refuse impossible values. AppendTimeText goes the other way through CivilOf,
 * filling a fixed template digit by digit.
 */
#include "axis/time_text.h"

#include <cstdio>

namespace kestavon::axis {

bool ReadDigits(std::string_view text, size_t at, size_t count, int& value) {
  // The whole field must lie inside text; value means something only when true is returned, since
  // a non-digit stops the loop with value partly built.
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool ReadDate(std::string_view text, std::string_view separators, CivilTime& when) {
  // text[7] must match the separator at text[4], so 2026-05/01 is refused.
  if (text.size() < 10 || separators.find(text[4]) == std::string_view::npos || text[7] != text[4]) return false;
  return ReadDigits(text, 0, 4, when.year) && ReadDigits(text, 5, 2, when.month) &&
         ReadDigits(text, 8, 2, when.day) && IsValidDate(when.year, when.month, when.day);
}

bool ReadTimeOfDay(std::string_view text, size_t at, CivilTime& when) {
  if (text.size() < at + 8 || text[at + 2] != ':' || text[at + 5] != ':') return false;
  return ReadDigits(text, at, 2, when.hour) && ReadDigits(text, at + 3, 2, when.minute) &&
         ReadDigits(text, at + 6, 2, when.second) && IsValidTimeOfDay(when.hour, when.minute, when.second);
}

std::optional<int64_t> ReceiveInstant(std::string_view text) {
  CivilTime when;
  if (text.size() != 19 || (text[10] != ' ' && text[10] != 'T')) return std::nullopt;
  if (!ReadDate(text, "-/.", when) || !ReadTimeOfDay(text, 11, when)) return std::nullopt;
  return SecondsOf(when);
}

void AppendTimeText(std::string& out, int64_t seconds, char separator) {
  const CivilTime when = CivilOf(seconds);
  // Years outside 0..9999 do not fit four digits, so snprintf writes the sign or extra digits, and
  // the text comes out longer or shorter than 19 characters.
  if (when.year < 0 || when.year > 9999) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", when.year, when.month, when.day, separator,
                  when.hour, when.minute, when.second);
    out += text;
    return;
  }
  char text[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0', separator,
                   '0', '0', ':', '0', '0', ':', '0', '0'};
  // Writes the last `digits` digits of value right to left from at; for 2026 with 4 digits, the 6
  // goes to at+3 first.
  const auto put = [&](size_t at, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  put(0, when.year, 4);
  put(5, when.month, 2);
  put(8, when.day, 2);
  put(11, when.hour, 2);
  put(14, when.minute, 2);
  put(17, when.second, 2);
  out.append(text, sizeof text);
}

std::string TimeText(int64_t seconds) {
  std::string text;
  AppendTimeText(text, seconds, ' ');
  return text;
}

bool InStationForm(std::string_view receiveText) {
  // ReceiveInstant takes four-digit years with both of their separators
  // alike, and two digits for each other field, as TimeText writes them.
  return receiveText.size() == 19 && receiveText[4] == '-' && receiveText[7] == '-' && receiveText[10] == ' ';
}

}  // namespace kestavon::axis
