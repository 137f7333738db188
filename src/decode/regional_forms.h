// How dates, times and values are written for the user: the general date text
// (short date, one blank, long time; the date alone at midnight) and the "0.00"
// value text with the user's decimal mark. The window, the reports and the
// decoder all share one instance, so every place shows the same forms.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "date_time.h"

namespace kestavon {

class RegionalForms {
 public:
  // The user's locale: LC_ALL, else LC_TIME / LC_NUMERIC, else LANG. The C and
  // POSIX locales (no regional forms at all) give ISO 8601 dates, 24-hour times
  // and a decimal point.
  static RegionalForms FromEnvironment();

  // ISO 8601 forms: 2016-04-03 14:05:09, decimal point.
  RegionalForms();

  // Explicit forms. Patterns take strftime conversions (%d %m %Y %y %H %I %M %S
  // %p %e %T %r %D %F ...), month and day names in the C locale.
  RegionalForms(std::string shortDatePattern, std::string longTimePattern, char decimalMark);

  // General date text of a date-time: "<short date> <long time>", the short
  // date alone when the time is exactly midnight, and the long time of midnight
  // alone for an unset date-time. Windows-1252 text: a date or time that the
  // user's forms write with characters outside it (Persian digits, Pashto
  // month names) is written in ISO 8601 instead (2016-04-03, 14:05:09).
  std::string GeneralDateText(const std::optional<DateTime>& when) const;
  // The same into `text`, replacing what it held; its storage is reused, so
  // that a text written for every record costs no allocation.
  void WriteGeneralDateText(const std::optional<DateTime>& when, std::string& text) const;

  // A value with pattern "0.00": at least one digit before the decimal mark,
  // two after it, no grouping, "-" before negative values.
  std::string ValueText(double value) const;

  char DecimalMark() const { return decimalMark_; }
  const std::string& ShortDatePattern() const { return shortDate_; }
  const std::string& LongTimePattern() const { return longTime_; }

 private:
  // Appends `pattern` in the user's forms to `text`; `isoPattern` (in the C
  // locale) when the user's text cannot be written in Windows-1252.
  void AppendFormatted(const std::string& pattern, const char* isoPattern, const DateTime& when,
                       std::string& text) const;

  std::string shortDate_;
  std::string longTime_;
  char decimalMark_ = '.';
  std::shared_ptr<void> timeLocale_;  // locale_t for names; null = C locale
};

}  // namespace kestavon
