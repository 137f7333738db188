// Calendar dates and times of day to the second, and the instants they name:
// seconds since 1970-01-01 00:00:00 with no time zone (the ground stations
// write UTC, the on-board clock carries no zone). Proleptic Gregorian for
// every instant a 64-bit count of seconds can hold.
#pragma once

#include <cstdint>

namespace kestavon::axis {

struct CivilTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CivilTime&) const = default;
};

// True when year/month/day is a day of the Gregorian calendar (years 1..9999).
bool IsValidDate(int year, int month, int day);
// True for hour 0..23, minute 0..59, second 0..59.
bool IsValidTimeOfDay(int hour, int minute, int second);

// Days since 1970-01-01 of a date (month 1..12, day 1..31).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
int64_t SecondsOf(const CivilTime& when);
// The date and time of day of an instant; before 1970 too.
CivilTime CivilOf(int64_t seconds);

}  // namespace kestavon::axis
