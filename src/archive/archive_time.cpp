/*
 * Converts between the archive's DateTime and seconds since the epoch through axis's civil-time
 * routines. It writes instants as ISO 8601 text, with or without a trailing Z. It reads a user's
 * time into seconds, applying any numeric offset it carries.
 */
#include "archive/archive_time.h"

namespace kestavon::archive {

int64_t SecondsOf(const DateTime& when) {
  return axis::SecondsOf({when.year, when.month, when.day, when.hour, when.minute, when.second});
}

DateTime DateTimeOf(int64_t seconds) {
  const axis::CivilTime when = axis::CivilOf(seconds);
  return DateTime{when.year, when.month, when.day, when.hour, when.minute, when.second};
}

std::string IsoUtc(int64_t seconds) { return IsoLocal(seconds) + "Z"; }

std::string IsoLocal(int64_t seconds) {
  std::string text;
  AppendTimeText(text, seconds, 'T');
  return text;
}

std::optional<int64_t> ParseUserTime(std::string_view text, bool endOfDay) {
  axis::CivilTime when;
  if (!axis::ReadDate(text, "-", when)) return std::nullopt;
  // A date alone is 10 characters. With endOfDay, 86399 seconds are added, so 2026-05-01 gives
  // 23:59:59 of that day.
  if (text.size() == 10) return axis::SecondsOf(when) + (endOfDay ? 86399 : 0);
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
  if (!axis::ReadTimeOfDay(text, 11, when)) return std::nullopt;
  const int64_t local = axis::SecondsOf(when);
  // Whatever follows the 19 characters of date and time is the zone.
  const std::string_view zone = text.substr(19);
  if (zone.empty() || zone == "Z" || zone == "z") return local;
  int hours = 0;
  int minutes = 0;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' ||
      !axis::ReadDigits(zone, 1, 2, hours) || !axis::ReadDigits(zone, 4, 2, minutes) || hours > 23 || minutes > 59) {
    return std::nullopt;
  }
  const int64_t offset = hours * 3600 + minutes * 60;
  // A positive offset means the local time is ahead of UTC, so it is subtracted: 08:00+02:00 gives
  // 06:00 UTC.
  return zone[0] == '+' ? local - offset : local + offset;
}

}  // namespace kestavon::archive
