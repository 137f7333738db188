// Calendar date and time of day to the second, as the on-board clock gives it.
#pragma once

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

// True when year/month/day is a day of the Gregorian calendar (years 1..9999).
bool IsValidDate(int year, int month, int day);
// True for hour 0..23, minute 0..59, second 0..59.
bool IsValidTimeOfDay(int hour, int minute, int second);

}  // namespace kestavon
