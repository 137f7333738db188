// Ticks of a time axis at round times, from seconds to years, as many as fit
// with their labels. The chart and the plots each bring their own ladder of
// steps and their own label forms; where the ticks fall is worked out here.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "axis/span.h"

namespace kestavon::axis {

enum class TickUnit { Second, Minute, Hour, Day, Month, Year };

struct TickStep {
  TickUnit unit;
  int count;  // ticks every `count` units
  bool operator==(const TickStep&) const = default;
};

// The length of a step in seconds; a month counts 30.44 days and a year
// 365.25, which is near enough to tell how far apart their ticks lie.
double StepSeconds(TickStep step);

struct TimeTicks {
  TickStep step{TickUnit::Second, 1};
  std::vector<double> at;  // ascending, inside the view
};

// The first step of `ladder` (finest first) whose ticks lie at least
// `minSpacing(step)` pixels apart on a plot `pixels` wide showing `view`
// (the last step when none does), and its ticks inside the view. Ticks fall
// on whole units in UTC: steps below a month on whole multiples of the step
// from 1970-01-01 (weeks of seven days on Mondays), months on the 1st,
// years on 1 January; three- and six-month steps on January, April, July
// and October. Nothing for an empty view, no pixels or an empty ladder.
TimeTicks TicksFor(Span view, double pixels, std::span<const TickStep> ladder,
                   const std::function<double(TickStep)>& minSpacing);

}  // namespace kestavon::axis
