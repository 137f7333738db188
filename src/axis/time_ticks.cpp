/*
 * Picks a tick step for a time axis and lists where its ticks fall. TicksFor scans the caller's
 * ladder for the first step whose approximate length in pixels reaches the caller's minimum
 * spacing. It then places ticks on calendar month starts for month and year steps, or else on
 * fixed multiples of the step's seconds.
 */
#include "axis/time_ticks.h"

#include <cmath>

#include "axis/civil_time.h"

namespace kestavon::axis {
namespace {

double UnitSeconds(TickUnit unit) {
  switch (unit) {
    case TickUnit::Second: return 1;
    case TickUnit::Minute: return 60;
    case TickUnit::Hour: return 3600;
    case TickUnit::Day: return 86400;
    case TickUnit::Month: return 30.44 * 86400;
    case TickUnit::Year: return 365.25 * 86400;
  }
  return 1;
}

double MonthStart(int year, int month) {  // month may run past 12
  // Carries extra months into the year: month 14 of 2025 becomes month 2 of 2026.
  year += (month - 1) / 12;
  month = (month - 1) % 12 + 1;
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), 1) * 86400);
}

}  // namespace

double StepSeconds(TickStep step) { return UnitSeconds(step.unit) * step.count; }

TimeTicks TicksFor(Span view, double pixels, std::span<const TickStep> ladder,
                   const std::function<double(TickStep)>& minSpacing) {
  TimeTicks result;
  if (!(view.width() > 0) || !(pixels > 0) || ladder.empty()) return result;
  result.step = ladder.back();
  for (const TickStep& step : ladder) {
    if (StepSeconds(step) * pixels / view.width() >= minSpacing(step)) {
      result.step = step;
      break;
    }
  }
  const TickStep step = result.step;
  if (step.unit == TickUnit::Month || step.unit == TickUnit::Year) {
    const int months = step.unit == TickUnit::Year ? 12 * step.count : step.count;
    const CivilTime start = CivilOf(static_cast<int64_t>(std::floor(view.begin)));
    // Months counted from year 0 so that quarter and half-year ticks fall on
    // January, April, July and October.
    int index = (start.year * 12 + start.month - 1) / months * months;
    for (;; index += months) {
      const double t = MonthStart(index / 12, index % 12 + 1);
      if (t > view.end) break;
      if (t >= view.begin) result.at.push_back(t);
    }
    return result;
  }
  const double seconds = StepSeconds(step);
  // Weeks start on a Monday; 1970-01-01 was a Thursday.
  const double origin = (step.unit == TickUnit::Day && step.count == 7) ? 4 * 86400.0 : 0.0;
  for (double t = std::ceil((view.begin - origin) / seconds) * seconds + origin; t <= view.end; t += seconds) {
    result.at.push_back(t);
  }
  return result;
}

}  // namespace kestavon::axis
