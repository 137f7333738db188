// The receive-time axis: points in time written as the stations write them,
// and the ticks and label form chosen for the span in view. Free of any
// widget. (A record's receive time is read once, when it is stored: see
// decode/receive_time.h.)
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/chart/chart_view.h"

namespace kestavon::chart {

struct CivilTime {
  int year, month, day, hour, minute, second;
};

inline CivilTime ToCivil(int64_t seconds) {
  using namespace std::chrono;
  const int64_t dayNumber = static_cast<int64_t>(std::floor(seconds / 86400.0));
  const int64_t inDay = seconds - dayNumber * 86400;
  const year_month_day date{sys_days{days{dayNumber}}};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(inDay / 3600),
          static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60)};
}

// The 19-character text a receive time is written in (ReceiveSeconds reads it).
inline std::string ReceiveTimeText(int64_t seconds) {
  const CivilTime t = ToCivil(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// How time ticks are labelled: to the second, to the minute, or by the date.
enum class TimeLabel { Seconds, Minutes, Days };

inline std::string TimeLabelText(int64_t seconds, TimeLabel form) {
  const CivilTime t = ToCivil(seconds);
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

// Ticks steps from a second to a thousand days; those of a day or more are
// whole days, so their ticks fall on midnight.
inline constexpr std::array<double, 28> kTimeSteps = {
    1,     2,     5,     10,     15,     30,     60,      120,     300,     600,
    900,   1800,  3600,  7200,   10800,  21600,  43200,   86400,   172800,  432000,
    864000, 1728000, 4320000, 8640000, 17280000, 43200000, 86400000, 86400000 * 2.0};

inline TimeLabel LabelFormFor(double step) {
  if (step < 60) return TimeLabel::Seconds;
  if (step < 86400) return TimeLabel::Minutes;
  return TimeLabel::Days;
}

struct TimeTicks {
  double step = 1;
  TimeLabel form = TimeLabel::Seconds;
  std::vector<double> at;  // whole multiples of step inside the view
};

// The pixel width of a tick label of each form (Seconds, Minutes, Days).
using TimeLabelWidths = std::array<int, 3>;

// The smallest step whose labels, `widths` wide and 8 pixels apart, fit
// side by side on a plot of `pixels` pixels showing `view`; the largest step
// when none does.
inline TimeTicks TimeTicksFor(Span view, double pixels, const TimeLabelWidths& widths) {
  TimeTicks ticks;
  const double span = view.width();
  if (!(span > 0) || !(pixels > 0)) return ticks;
  ticks.step = kTimeSteps.back();
  for (const double step : kTimeSteps) {
    const TimeLabel form = LabelFormFor(step);
    if (step * pixels / span >= widths[static_cast<size_t>(form)] + 8) {
      ticks.step = step;
      break;
    }
  }
  ticks.form = LabelFormFor(ticks.step);
  for (double t = std::ceil(view.begin / ticks.step) * ticks.step; t <= view.end; t += ticks.step) {
    ticks.at.push_back(t);
  }
  return ticks;
}

}  // namespace kestavon::chart
