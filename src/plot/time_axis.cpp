/*
 * Turns UTC instants into text and text back into instants, and labels the axis ticks. TicksFor
 * hands the ladder below and one fixed minimum spacing to axis::TicksFor, then labels each tick it
 * returns by the chosen step's unit. ParseUtcTime takes either a date alone or a full date and
 * time, and leaves the field checks to the axis helpers.
 */
#include "plot/time_axis.h"

#include <array>
#include <cstdio>

namespace kestavon::plot {
namespace {

// The ladder runs from 1 second to 1 year, each entry coarser than the one before. axis::TicksFor
// chooses its step from these entries alone.
constexpr std::array<TickStep, 24> kSteps = {{
    {TickUnit::Second, 1},  {TickUnit::Second, 2},  {TickUnit::Second, 5}, {TickUnit::Second, 10},
    {TickUnit::Second, 15}, {TickUnit::Second, 30}, {TickUnit::Minute, 1}, {TickUnit::Minute, 2},
    {TickUnit::Minute, 5},  {TickUnit::Minute, 10}, {TickUnit::Minute, 15}, {TickUnit::Minute, 30},
    {TickUnit::Hour, 1},    {TickUnit::Hour, 2},    {TickUnit::Hour, 3},   {TickUnit::Hour, 6},
    {TickUnit::Hour, 12},   {TickUnit::Day, 1},     {TickUnit::Day, 2},    {TickUnit::Day, 7},
    {TickUnit::Month, 1},   {TickUnit::Month, 3},   {TickUnit::Month, 6},  {TickUnit::Year, 1},
}};

std::string Label(double time, TickUnit unit) {
  // std::floor comes before the cast so that a fractional time falls in the second it lies in. For
  // example, -0.5 becomes -1, whereas truncation would give 0.
  const axis::CivilTime c = axis::CivilOf(static_cast<int64_t>(std::floor(time)));
  char text[32];
  // A tick at midnight shows the day it begins, so the date stays readable
  // when the ticks are hours or minutes.
  if (unit <= TickUnit::Hour && c.hour == 0 && c.minute == 0 && c.second == 0) unit = TickUnit::Day;
  switch (unit) {
    case TickUnit::Second: std::snprintf(text, sizeof text, "%02d:%02d:%02d", c.hour, c.minute, c.second); break;
    case TickUnit::Minute:
    case TickUnit::Hour: std::snprintf(text, sizeof text, "%02d:%02d", c.hour, c.minute); break;
    case TickUnit::Day: std::snprintf(text, sizeof text, "%02d-%02d", c.month, c.day); break;
    case TickUnit::Month: std::snprintf(text, sizeof text, "%04d-%02d", c.year, c.month); break;
    case TickUnit::Year: std::snprintf(text, sizeof text, "%04d", c.year); break;
  }
  return text;
}

}  // namespace

std::optional<double> ParseUtcTime(std::string_view text) {
  axis::CivilTime when;
  // Only the date alone, "YYYY-MM-DD", is 10 characters long, and it stands for its midnight.
  if (text.size() == 10) {
    if (!axis::ReadDate(text, "-", when)) return std::nullopt;
    return static_cast<double>(axis::SecondsOf(when));
  }
  // Once a trailing "Z" is dropped, a full date and time is exactly 19 characters with a hyphen
  // after the year. Whether a "T" or a blank separates the date from the time is left to
  // axis::ReceiveInstant.
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  if (text.size() != 19 || text[4] != '-') return std::nullopt;
  const std::optional<int64_t> seconds = axis::ReceiveInstant(text);
  if (!seconds) return std::nullopt;
  return static_cast<double>(*seconds);
}

TimeTicks TicksFor(TimeRange view, double pixels, double minSpacing) {
  // The lambda returns the same spacing whatever the step, so no unit asks for more room than
  // another.
  const axis::TimeTicks at = axis::TicksFor(view, pixels, kSteps, [&](TickStep) { return minSpacing; });
  TimeTicks result;
  result.step = at.step;
  result.ticks.reserve(at.at.size());
  // Every tick is labelled by the chosen step's unit. Label may still switch to "MM-DD" for a tick
  // at midnight.
  for (const double t : at.at) result.ticks.push_back({t, Label(t, at.step.unit)});
  return result;
}

}  // namespace kestavon::plot
