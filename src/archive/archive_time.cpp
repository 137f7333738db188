#include "archive/archive_time.h"

#include <cstdio>

namespace kestavon::archive {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// algorithm), valid for every year the clock bytes can give.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int FloorDiv(int64_t a, int64_t b) { return static_cast<int>(a / b - ((a % b != 0) && ((a < 0) != (b < 0)))); }

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "YYYY?MM?DD" at the start of text, '?' one of `separators`.
bool ReadDate(std::string_view text, std::string_view separators, DateTime& when) {
  if (text.size() < 10 || separators.find(text[4]) == std::string_view::npos || text[7] != text[4]) return false;
  return Digits(text, 0, 4, when.year) && Digits(text, 5, 2, when.month) && Digits(text, 8, 2, when.day) &&
         IsValidDate(when.year, when.month, when.day);
}

// "HH:MM:SS" at `at`.
bool ReadTime(std::string_view text, size_t at, DateTime& when) {
  if (text.size() < at + 8 || text[at + 2] != ':' || text[at + 5] != ':') return false;
  return Digits(text, at, 2, when.hour) && Digits(text, at + 3, 2, when.minute) &&
         Digits(text, at + 6, 2, when.second) && IsValidTimeOfDay(when.hour, when.minute, when.second);
}

}  // namespace

int64_t SecondsOf(const DateTime& when) {
  return DaysFromCivil(when.year, static_cast<unsigned>(when.month), static_cast<unsigned>(when.day)) * 86400 +
         when.hour * 3600 + when.minute * 60 + when.second;
}

DateTime DateTimeOf(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, 86400);
  const int64_t rest = seconds - days * 86400;
  // civil_from_days
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  return DateTime{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

std::optional<int64_t> ReceiveInstant(std::string_view rxText) {
  DateTime when;
  if (rxText.size() != 19 || (rxText[10] != ' ' && rxText[10] != 'T')) return std::nullopt;
  if (!ReadDate(rxText, "-/.", when) || !ReadTime(rxText, 11, when)) return std::nullopt;
  return SecondsOf(when);
}

void AppendTimeText(std::string& out, int64_t seconds, char separator) {
  const DateTime when = DateTimeOf(seconds);
  if (when.year < 0 || when.year > 9999) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", when.year, when.month, when.day, separator,
                  when.hour, when.minute, when.second);
    out += text;
    return;
  }
  char text[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0', separator,
                   '0', '0', ':', '0', '0', ':', '0', '0'};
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

bool InStationForm(std::string_view receiveText) {
  // ReceiveInstant takes four-digit years with both of their separators
  // alike, and two digits for each other field, as StationText writes them.
  return receiveText.size() == 19 && receiveText[4] == '-' && receiveText[7] == '-' && receiveText[10] == ' ';
}

std::string StationText(int64_t seconds) {
  std::string text;
  AppendTimeText(text, seconds, ' ');
  return text;
}

std::string IsoUtc(int64_t seconds) { return IsoLocal(seconds) + "Z"; }

std::string IsoLocal(int64_t seconds) {
  std::string text;
  AppendTimeText(text, seconds, 'T');
  return text;
}

std::optional<int64_t> ParseUserTime(std::string_view text, bool endOfDay) {
  DateTime when;
  if (!ReadDate(text, "-", when)) return std::nullopt;
  if (text.size() == 10) return SecondsOf(when) + (endOfDay ? 86399 : 0);
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
  if (!ReadTime(text, 11, when)) return std::nullopt;
  const int64_t local = SecondsOf(when);
  const std::string_view zone = text.substr(19);
  if (zone.empty() || zone == "Z" || zone == "z") return local;
  int hours = 0;
  int minutes = 0;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !Digits(zone, 1, 2, hours) ||
      !Digits(zone, 4, 2, minutes) || hours > 23 || minutes > 59) {
    return std::nullopt;
  }
  const int64_t offset = hours * 3600 + minutes * 60;
  return zone[0] == '+' ? local - offset : local + offset;
}

}  // namespace kestavon::archive
