// Receive times as text and as instants: the one rule by which a receive
// text names an instant (the session's records, the Plots window and the
// archive all place a frame by it), and the one way an instant is written
// back as "YYYY-MM-DD hh:mm:ss".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "axis/civil_time.h"

namespace kestavon::axis {

// Seconds since 1970-01-01 00:00:00 (UTC, as the stations write it) of a
// receive text of 19 characters "YYYY-MM-DD hh:mm:ss" with a real date
// (years 1..9999) and time of day. The date may also be separated by '/' or
// '.' (the same character twice), and date and time by 'T'. Any other text
// (empty, shorter, longer, mixed separators, 2016-02-30, 24:00:00) names no
// instant.
std::optional<int64_t> ReceiveInstant(std::string_view text);

// The pieces that rule is made of, for the readers of user times: a date
// "YYYY?MM?DD" at the start of `text`, '?' one of `separators` and both
// alike; a time of day "hh:mm:ss" at `at`. Each fills its fields of `when`
// and says whether the text held a real date or time there.
bool ReadDate(std::string_view text, std::string_view separators, CivilTime& when);
bool ReadTimeOfDay(std::string_view text, size_t at, CivilTime& when);
// `count` decimal digits at `at` as a number.
bool ReadDigits(std::string_view text, size_t at, size_t count, int& value);

// "2026-05-01 06:00:59": the form the ground stations write.
std::string TimeText(int64_t seconds);
// The same appended to `out`, with `separator` between date and time (' '
// or 'T'), without a new string: exports write one for every frame.
void AppendTimeText(std::string& out, int64_t seconds, char separator);

// For a text ReceiveInstant reads: whether it is TimeText of its instant (a
// '-' in the date and a blank before the time), told without writing it.
bool InStationForm(std::string_view receiveText);

}  // namespace kestavon::axis
