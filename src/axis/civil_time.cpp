/*
 * Checks calendar dates and times of day, and converts between a CivilTime and seconds since
 * 1970-01-01 with no zone. SecondsOf adds the time of day to DaysFromCivil's day count times
 * 86400. CivilOf splits seconds into a floor day and a remainder, then runs the day count
 * backwards, so it inverts DaysFromCivil over whole days.
 */
#include "axis/civil_time.h"

namespace kestavon::axis {

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = (month == 2 && leap) ? 29 : kDays[month - 1];
  return day <= last;
}

bool IsValidTimeOfDay(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// H. Hinnant's days_from_civil and civil_from_days: eras of 400 years, each
// 146097 days long, counted from 0000-03-01 so the leap day ends a year.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before. For 1970-01-01, y becomes
  // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 is 719468, the offset
  // that makes that date day 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t SecondsOf(const CivilTime& when) {
  return DaysFromCivil(when.year, static_cast<unsigned>(when.month), static_cast<unsigned>(when.day)) * 86400 +
         when.hour * 3600 + when.minute * 60 + when.second;
}

CivilTime CivilOf(int64_t seconds) {
  // Floor division: -1 second gives days -1 and rest 86399, which is 1969-12-31 23:59:59 rather
  // than a negative time of day.
  const int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
  const int64_t rest = seconds - days * 86400;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  return CivilTime{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(rest / 3600),
                   static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

}  // namespace kestavon::axis
