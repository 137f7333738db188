// The UTC time axis: instants as text, and ticks at round times, from seconds
// to months and years, as many as fit with their labels.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/envelope.h"

namespace kestavon::plot {

// Seconds since 1970-01-01 00:00:00 UTC of "YYYY-MM-DD hh:mm:ss" (the form of
// a receive time), also with "T" for the blank and an optional trailing "Z",
// or of a date "YYYY-MM-DD" alone (its midnight). Anything else, an
// impossible date or time of day included, has no time.
std::optional<double> ParseUtcTime(std::string_view text);
// A receive time: exactly the 19 characters "YYYY-MM-DD hh:mm:ss".
std::optional<double> ParseReceiveTime(std::string_view text);
// "YYYY-MM-DD hh:mm:ss" of a time (whole seconds, rounded down).
std::string UtcText(double time);

enum class TickUnit { Second, Minute, Hour, Day, Month, Year };

struct TickStep {
  TickUnit unit;
  int count;  // ticks every `count` units
};

struct Tick {
  double time;
  // "hh:mm:ss", "hh:mm", "MM-DD", "YYYY-MM" or "YYYY"; "MM-DD" also for a
  // tick of seconds, minutes or hours at midnight.
  std::string label;
};

struct TimeTicks {
  TickStep step{TickUnit::Second, 1};
  std::vector<Tick> ticks;
};

// The finest step whose ticks lie at least `minSpacing` pixels apart on a
// plot `pixels` wide showing `view`, and its ticks inside the view. Ticks
// fall on whole units in UTC: minutes on :00 seconds, days at midnight,
// months on the 1st, years on 1 January.
TimeTicks TicksFor(TimeRange view, double pixels, double minSpacing);

}  // namespace kestavon::plot
