// The chart's receive-time axis: its ladder of steps and the label form
// chosen for the step in view. Free of any widget. (A record's receive time
// is read once, when it is stored: see decode/receive_time.h.)
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "axis/civil_time.h"
#include "axis/time_ticks.h"

namespace kestavon::axis {

// How time ticks are labelled: to the second, to the minute, or by the date.
enum class TimeLabel { Seconds, Minutes, Days };

inline std::string TimeLabelText(int64_t seconds, TimeLabel form) {
  const CivilTime t = CivilOf(seconds);
  char text[32];
  switch (form) {
    case TimeLabel::Seconds:
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
      break;
    case TimeLabel::Minutes: std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute); break;
    case TimeLabel::Days: std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day); break;
  }
  return text;
}

// The chart's steps from a second to two thousand days; those of a day or
// more are whole days, so their ticks fall on midnight.
inline constexpr std::array<TickStep, 28> kChartTimeSteps = {{
    {TickUnit::Second, 1},  {TickUnit::Second, 2},   {TickUnit::Second, 5},   {TickUnit::Second, 10},
    {TickUnit::Second, 15}, {TickUnit::Second, 30},  {TickUnit::Minute, 1},   {TickUnit::Minute, 2},
    {TickUnit::Minute, 5},  {TickUnit::Minute, 10},  {TickUnit::Minute, 15},  {TickUnit::Minute, 30},
    {TickUnit::Hour, 1},    {TickUnit::Hour, 2},     {TickUnit::Hour, 3},     {TickUnit::Hour, 6},
    {TickUnit::Hour, 12},   {TickUnit::Day, 1},      {TickUnit::Day, 2},      {TickUnit::Day, 5},
    {TickUnit::Day, 10},    {TickUnit::Day, 20},     {TickUnit::Day, 50},     {TickUnit::Day, 100},
    {TickUnit::Day, 200},   {TickUnit::Day, 500},    {TickUnit::Day, 1000},   {TickUnit::Day, 2000},
}};

inline TimeLabel LabelFormFor(TickStep step) {
  if (step.unit == TickUnit::Second) return TimeLabel::Seconds;
  if (step.unit == TickUnit::Minute || step.unit == TickUnit::Hour) return TimeLabel::Minutes;
  return TimeLabel::Days;
}

// The pixel width of a tick label of each form (Seconds, Minutes, Days).
using TimeLabelWidths = std::array<int, 3>;

struct ChartTimeTicks {
  TimeTicks ticks;
  TimeLabel form = TimeLabel::Seconds;
};

// The smallest step whose labels, `widths` wide and 8 pixels apart, fit
// side by side on a plot of `pixels` pixels showing `view`; the largest step
// when none does.
inline ChartTimeTicks ChartTimeTicksFor(Span view, double pixels, const TimeLabelWidths& widths) {
  ChartTimeTicks out;
  out.ticks = TicksFor(view, pixels, kChartTimeSteps, [&](TickStep step) {
    return static_cast<double>(widths[static_cast<size_t>(LabelFormFor(step))] + 8);
  });
  out.form = LabelFormFor(out.ticks.step);
  return out;
}

}  // namespace kestavon::axis
