#include "plot/time_axis.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "decode/receive_time.h"

namespace kestavon::plot {
namespace {

using namespace std::chrono;

std::optional<double> FromFields(int y, int mo, int d, int h, int mi, int s) {
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  return static_cast<double>(sys_days{date}.time_since_epoch().count()) * 86400 + h * 3600 + mi * 60 + s;
}

// Digits where `form` has 'd', the same character elsewhere.
bool Matches(std::string_view text, std::string_view form) {
  if (text.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    const char c = text[i];
    if (form[i] == 'd' ? (c < '0' || c > '9') : c != form[i]) return false;
  }
  return true;
}

int Number(std::string_view text, size_t at, size_t digits) {
  int value = 0;
  for (size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

struct Civil {
  int year, month, day, hour, minute, second;
};

Civil ToCivil(double time) {
  const double whole = std::floor(time);
  const auto dayNumber = static_cast<long long>(std::floor(whole / 86400));
  const auto inDay = static_cast<long long>(whole - static_cast<double>(dayNumber) * 86400);
  const year_month_day date{sys_days{days{dayNumber}}};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(inDay / 3600),
          static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60)};
}

double MonthStart(int year, int month) {  // month may run past 12
  year += (month - 1) / 12;
  month = (month - 1) % 12 + 1;
  return *FromFields(year, month, 1, 0, 0, 0);
}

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

constexpr std::array<TickStep, 24> kSteps = {{
    {TickUnit::Second, 1},  {TickUnit::Second, 2},  {TickUnit::Second, 5}, {TickUnit::Second, 10},
    {TickUnit::Second, 15}, {TickUnit::Second, 30}, {TickUnit::Minute, 1}, {TickUnit::Minute, 2},
    {TickUnit::Minute, 5},  {TickUnit::Minute, 10}, {TickUnit::Minute, 15}, {TickUnit::Minute, 30},
    {TickUnit::Hour, 1},    {TickUnit::Hour, 2},    {TickUnit::Hour, 3},   {TickUnit::Hour, 6},
    {TickUnit::Hour, 12},   {TickUnit::Day, 1},     {TickUnit::Day, 2},    {TickUnit::Day, 7},
    {TickUnit::Month, 1},   {TickUnit::Month, 3},   {TickUnit::Month, 6},  {TickUnit::Year, 1},
}};

std::string Label(double time, TickUnit unit) {
  const Civil c = ToCivil(time);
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

std::optional<double> ParseReceiveTime(std::string_view text) {
  const std::optional<int64_t> seconds = ReceiveSeconds(text);
  if (!seconds) return std::nullopt;
  return static_cast<double>(*seconds);
}

std::optional<double> ParseUtcTime(std::string_view text) {
  if (Matches(text, "dddd-dd-dd")) return FromFields(Number(text, 0, 4), Number(text, 5, 2), Number(text, 8, 2), 0, 0, 0);
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  if (text.size() == 19 && text[10] == 'T') {
    std::string spaced(text);
    spaced[10] = ' ';
    return ParseReceiveTime(spaced);
  }
  return ParseReceiveTime(text);
}

std::string UtcText(double time) {
  const Civil c = ToCivil(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  return text;
}

TimeTicks TicksFor(TimeRange view, double pixels, double minSpacing) {
  TimeTicks result;
  if (!(view.width() > 0) || !(pixels > 0)) return result;
  result.step = kSteps.back();
  for (const TickStep& step : kSteps) {
    if (UnitSeconds(step.unit) * step.count * pixels / view.width() >= minSpacing) {
      result.step = step;
      break;
    }
  }
  const TickStep step = result.step;
  if (step.unit == TickUnit::Month || step.unit == TickUnit::Year) {
    const int months = step.unit == TickUnit::Year ? 12 * step.count : step.count;
    const Civil start = ToCivil(view.begin);
    // Months counted from year 0 so that quarter and half-year ticks fall on
    // January, April, July and October.
    int index = (start.year * 12 + start.month - 1) / months * months;
    for (;; index += months) {
      const double t = MonthStart(index / 12, index % 12 + 1);
      if (t > view.end) break;
      if (t >= view.begin) result.ticks.push_back({t, Label(t, step.unit)});
    }
    return result;
  }
  const double seconds = UnitSeconds(step.unit) * step.count;
  // Weeks start on a Monday; 1970-01-01 was a Thursday.
  const double origin = (step.unit == TickUnit::Day && step.count == 7) ? 4 * 86400.0 : 0.0;
  for (double t = std::ceil((view.begin - origin) / seconds) * seconds + origin; t <= view.end; t += seconds) {
    result.ticks.push_back({t, Label(t, step.unit)});
  }
  return result;
}

}  // namespace kestavon::plot
