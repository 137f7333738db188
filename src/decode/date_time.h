// Calendar date and time of day to the second, as the on-board clock gives it.
#pragma once

#include "axis/civil_time.h"

namespace kestavon {

struct DateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const DateTime&) const = default;
};

// Which dates and times of day are real: one rule for the on-board clock and
// the receive times (axis/civil_time.h).
using axis::IsValidDate;
using axis::IsValidTimeOfDay;

}  // namespace kestavon
