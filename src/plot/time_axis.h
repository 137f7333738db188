// The plots' UTC time axis: instants as text, and ticks at round times,
// from seconds to months and years, as many as fit with their labels.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "axis/time_text.h"
#include "axis/time_ticks.h"
#include "plot/envelope.h"

namespace kestavon::plot {

// Seconds since 1970-01-01 00:00:00 UTC of "YYYY-MM-DD hh:mm:ss" (a layout's
// times), also with "T" for the blank and an optional trailing "Z", or of a
// date "YYYY-MM-DD" alone (its midnight). Anything else, an impossible date
// or time of day included, has no time.
std::optional<double> ParseUtcTime(std::string_view text);
// "YYYY-MM-DD hh:mm:ss" of a time (whole seconds, rounded down).
inline std::string UtcText(double time) { return axis::TimeText(static_cast<int64_t>(std::floor(time))); }

using axis::TickStep;
using axis::TickUnit;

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

// The finest step of the plots' ladder (seconds to years, weeks among the
// days) whose ticks lie at least `minSpacing` pixels apart on a plot
// `pixels` wide showing `view`, and its labelled ticks inside the view.
TimeTicks TicksFor(TimeRange view, double pixels, double minSpacing);

}  // namespace kestavon::plot
