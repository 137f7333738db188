// Instants of the archive: receive times as seconds since 1970-01-01 UTC,
// read from the ground station's 19-character texts and from the user's
// ISO 8601 times, and written back in ISO 8601.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "axis/time_text.h"
#include "decode/date_time.h"

namespace kestavon::archive {

// Seconds since 1970-01-01 00:00:00 of a calendar date and time of day (no
// time zone: the ground stations write UTC).
int64_t SecondsOf(const DateTime& when);
DateTime DateTimeOf(int64_t seconds);

// Receive texts are read and written by the program's one rule
// (axis/time_text.h); the archive keeps the instants it names.
using axis::AppendTimeText;
using axis::InStationForm;
using axis::ReceiveInstant;

// "2026-05-01T06:00:59Z".
std::string IsoUtc(int64_t seconds);
// "2016-04-03T14:05:09": the on-board clock, which carries no zone.
std::string IsoLocal(int64_t seconds);

// A time the user gives: "2026-05-01T06:00:00Z", with a blank for the T, with
// "+02:00" or without a zone (UTC), or a date alone. A date alone is the
// start of that day, or with `endOfDay` its last second (for --to).
std::optional<int64_t> ParseUserTime(std::string_view text, bool endOfDay);

}  // namespace kestavon::archive
