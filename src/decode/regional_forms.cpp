#include "regional_forms.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "windows1252.h"

namespace kestavon {
namespace {

// The locale name that governs one category, resolved the way setlocale does.
std::string LocaleNameFor(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

constexpr char kIsoDate[] = "%Y-%m-%d";
constexpr char kIsoTime[] = "%H:%M:%S";

bool IsPlainCLocale(std::string_view name) {
  return name == "C" || name == "POSIX" || name.starts_with("C.");
}

int WeekDay(int year, int month, int day) {  // 0 = Sunday
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

void AppendTwoDigits(std::string& out, int value, char pad) {
  out += value < 10 ? pad : static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// Writes `pattern` the way strftime would when it holds only plain ASCII
// characters and the numeric conversions %Y %y %m %d %e %H %M %S %%, which
// no locale changes. Every stored record has its on-board time written, and
// strftime costs several times the rest of a record's decoding; anything else
// (names, %p, %x, ...) gives false and is left to strftime.
bool FormatNumeric(std::string_view pattern, const DateTime& when, std::string& out) {
  if (when.year < 1000 || when.year > 9999) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i == pattern.size()) return false;
    switch (pattern[i]) {
      case 'Y': out += std::to_string(when.year); break;
      case 'y': AppendTwoDigits(out, when.year % 100, '0'); break;
      case 'm': AppendTwoDigits(out, when.month, '0'); break;
      case 'd': AppendTwoDigits(out, when.day, '0'); break;
      case 'e': AppendTwoDigits(out, when.day, ' '); break;
      case 'H': AppendTwoDigits(out, when.hour, '0'); break;
      case 'M': AppendTwoDigits(out, when.minute, '0'); break;
      case 'S': AppendTwoDigits(out, when.second, '0'); break;
      case '%': out += '%'; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

RegionalForms::RegionalForms() : RegionalForms(kIsoDate, kIsoTime, '.') {}

RegionalForms::RegionalForms(std::string shortDatePattern, std::string longTimePattern,
                             char decimalMark)
    : shortDate_(std::move(shortDatePattern)),
      longTime_(std::move(longTimePattern)),
      decimalMark_(decimalMark) {}

RegionalForms RegionalForms::FromEnvironment() {
  RegionalForms forms;
  const std::string timeName = LocaleNameFor("LC_TIME");
  if (!IsPlainCLocale(timeName)) {
    if (locale_t loc = newlocale(LC_TIME_MASK, timeName.c_str(), static_cast<locale_t>(0))) {
      forms.shortDate_ = nl_langinfo_l(D_FMT, loc);
      forms.longTime_ = nl_langinfo_l(T_FMT, loc);
      forms.timeLocale_ = std::shared_ptr<void>(loc, [](void* l) { freelocale(static_cast<locale_t>(l)); });
    }
  }
  const std::string numericName = LocaleNameFor("LC_NUMERIC");
  if (!IsPlainCLocale(numericName)) {
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, numericName.c_str(), static_cast<locale_t>(0))) {
      const char* radix = nl_langinfo_l(RADIXCHAR, loc);
      // A decimal mark outside ASCII cannot be written in the program's
      // single-byte texts without loss; keep the point then.
      if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0' &&
          static_cast<unsigned char>(radix[0]) < 0x80) {
        forms.decimalMark_ = radix[0];
      }
      freelocale(loc);
    }
  }
  if (forms.shortDate_.empty()) forms.shortDate_ = kIsoDate;
  if (forms.longTime_.empty()) forms.longTime_ = kIsoTime;
  return forms;
}

void RegionalForms::AppendFormatted(const std::string& pattern, const char* isoPattern, const DateTime& when,
                                    std::string& text) const {
  const size_t start = text.size();
  if (FormatNumeric(pattern, when, text)) return;
  text.resize(start);  // what the numeric form wrote before it gave up
  std::tm tm{};
  tm.tm_year = when.year - 1900;
  tm.tm_mon = when.month - 1;
  tm.tm_mday = when.day;
  tm.tm_hour = when.hour;
  tm.tm_min = when.minute;
  tm.tm_sec = when.second;
  tm.tm_wday = WeekDay(when.year, when.month, when.day);
  tm.tm_isdst = 0;
  char buffer[256];
  size_t length = 0;
  if (timeLocale_) {
    length = strftime_l(buffer, sizeof buffer, pattern.c_str(), &tm,
                        static_cast<locale_t>(timeLocale_.get()));
    if (auto converted = Utf8ToWindows1252Exact(std::string_view(buffer, length))) {
      text += *converted;
      return;
    }
    length = std::strftime(buffer, sizeof buffer, isoPattern, &tm);
  } else {
    length = std::strftime(buffer, sizeof buffer, pattern.c_str(), &tm);
  }
  text.append(buffer, length);
}

std::string RegionalForms::GeneralDateText(const std::optional<DateTime>& when) const {
  std::string text;
  WriteGeneralDateText(when, text);
  return text;
}

void RegionalForms::WriteGeneralDateText(const std::optional<DateTime>& when, std::string& text) const {
  text.clear();
  if (!when) {
    AppendFormatted(longTime_, kIsoTime, DateTime{}, text);
    return;
  }
  AppendFormatted(shortDate_, kIsoDate, *when, text);
  const bool midnight = when->hour == 0 && when->minute == 0 && when->second == 0;
  if (midnight) return;
  text += ' ';
  AppendFormatted(longTime_, kIsoTime, *when, text);
}

std::string RegionalForms::ValueText(double value) const {
  if (value == 0.0) value = 0.0;  // no "-0.00" for a negative zero
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (ec != std::errc()) return "0.00";  // inf / nan never come from 16-bit fields
  std::string text(buffer, end);
  if (const auto dot = text.find('.'); dot != std::string::npos) text[dot] = decimalMark_;
  return text;
}

}  // namespace kestavon
