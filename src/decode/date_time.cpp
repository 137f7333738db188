/*
 * Tells whether fields name a real Gregorian date in years 1..9999 or a real time of day.
 */
#include "date_time.h"

namespace kestavon {

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // For example, February of 2000 ends on the 29th and February of 1900 on the 28th.
  const int last = (month == 2 && leap) ? 29 : kDays[month - 1];
  return day <= last;
}

bool IsValidTimeOfDay(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

}  // namespace kestavon
