/*
 * Tests RegionalForms, which writes a DateTime or a number as text in the user's date, time and
 * decimal forms. Some cases build the forms from an explicit date pattern, time pattern and
 * decimal mark; others set LC_ALL, LANG or LC_NUMERIC and read them through FromEnvironment. The
 * process environment is therefore state shared between tests, and each test puts back what it set
 * before the next one reads it. Patterns written without strftime are checked against strftime
 * itself, and tests that need an installed locale probe for it with newlocale first.
 */
#include "decode/regional_forms.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>
#include <ctime>

namespace kestavon {
namespace {

// An empty `when` stands for a record without a time; `expected` is the exact text, with nothing
// trimmed.
struct DateCase {
  const char* name;
  RegionalForms forms;
  std::optional<DateTime> when;
  const char* expected;
};

TEST(RegionalFormsTest, GeneralDateText) {
  const RegionalForms iso;
  // Arguments are the date pattern, the time pattern and the decimal mark, in that order, as every
  // construction here passes them.
  const RegionalForms german("%d.%m.%Y", "%H:%M:%S", ',');
  const RegionalForms us("%m/%d/%Y", "%I:%M:%S %p", '.');
  const DateTime afternoon{2016, 4, 3, 14, 5, 9};
  // A time of exactly 00:00:00 drops the time part altogether, while one second later (the next
  // line) keeps it, so the check is for all three fields being zero.
  const DateTime midnight{2016, 4, 3, 0, 0, 0};
  const DateTime justAfterMidnight{2016, 4, 3, 0, 0, 1};
  const std::vector<DateCase> cases = {
      {"iso", iso, afternoon, "2016-04-03 14:05:09"},
      {"iso midnight is the date alone", iso, midnight, "2016-04-03"},
      {"iso one second past midnight", iso, justAfterMidnight, "2016-04-03 00:00:01"},
      {"iso unset is midnight as a time alone", iso, std::nullopt, "00:00:00"},
      {"german", german, afternoon, "03.04.2016 14:05:09"},
      {"german midnight", german, midnight, "03.04.2016"},
      {"us", us, afternoon, "04/03/2016 02:05:09 PM"},
      {"us unset", us, std::nullopt, "12:00:00 AM"},
  };
  // The decoder writes into one string for every record: what it held before
  // must not show through.
  std::string reused = "a text from an earlier record, longer than any above";
  // Each case goes through both paths: the returned string, and the same text written over
  // `reused`, which must lose every character it held before.
  for (const DateCase& c : cases) {
    EXPECT_EQ(c.forms.GeneralDateText(c.when), c.expected) << c.name;
    c.forms.WriteGeneralDateText(c.when, reused);
    EXPECT_EQ(reused, c.expected) << c.name << ", written into a used string";
  }
}

TEST(RegionalFormsTest, ValueTextHasTwoDecimalsAndTheUserDecimalMark) {
  const RegionalForms point;
  const RegionalForms comma("%d.%m.%Y", "%H:%M:%S", ',');
  struct Case {
    double value;
    const char* withPoint;
    const char* withComma;
  };
  for (const Case& c : {Case{3.14159, "3.14", "3,14"}, Case{-0.5, "-0.50", "-0,50"},
                        Case{1234.5, "1234.50", "1234,50"}, Case{0.0, "0.00", "0,00"},
                        Case{-0.0, "0.00", "0,00"}, Case{1.5, "1.50", "1,50"},
                        Case{0.004, "0.00", "0,00"}, Case{0.996, "1.00", "1,00"},
                        Case{-32768.0 * 2500 / 16384, "-5000.00", "-5000,00"},
                        Case{2146.46466 + 32768 * 2.7153, "91121.42", "91121,42"},
                        Case{-0.00875, "-0.01", "-0,01"}}) {
    EXPECT_EQ(point.ValueText(c.value), c.withPoint) << c.value;
    EXPECT_EQ(comma.ValueText(c.value), c.withComma) << c.value;
  }
}

// All three names count as the plain locale and give ISO dates with a point; the third argument of
// setenv overwrites any LC_ALL already set.
TEST(RegionalFormsTest, PlainCLocaleGivesIsoForms) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    ::setenv("LC_ALL", name, 1);
    const RegionalForms forms = RegionalForms::FromEnvironment();
    EXPECT_EQ(forms.GeneralDateText(DateTime{2016, 4, 3, 14, 5, 9}), "2016-04-03 14:05:09") << name;
    EXPECT_EQ(forms.DecimalMark(), '.') << name;
  }
  ::unsetenv("LC_ALL");
}

// The user's locale decides; the categories are read separately.
TEST(RegionalFormsTest, InstalledLocalesGiveTheirOwnForms) {
  // newlocale returns null for a locale that is not installed, so the test is skipped instead of
  // failing.
  if (locale_t probe = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0))) {
    freelocale(probe);
  } else {
    GTEST_SKIP() << "de_DE.UTF-8 is not installed (tools/ensure_deps.sh installs locales-all)";
  }
  const DateTime afternoon{2016, 4, 3, 14, 5, 9};
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  RegionalForms german = RegionalForms::FromEnvironment();
  EXPECT_EQ(german.GeneralDateText(afternoon), "03.04.2016 14:05:09");
  EXPECT_EQ(german.ValueText(-1.5), "-1,50");
  ::unsetenv("LC_ALL");

  ::setenv("LANG", "en_US.UTF-8", 1);
  ::setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
  const RegionalForms mixed = RegionalForms::FromEnvironment();
  EXPECT_EQ(mixed.GeneralDateText(afternoon), "04/03/2016 02:05:09 PM");
  EXPECT_EQ(mixed.DecimalMark(), ',');
  ::unsetenv("LC_NUMERIC");
  ::setenv("LANG", "C", 1);
}

// Persian digits, Pashto month names and Greek day halves have no place in
// Windows-1252: that part is written in ISO 8601 rather than as question
// marks, and a part the code page can hold keeps the user's form.
// Numeric patterns are written without strftime; the text must be the one
// strftime gives, for every conversion and for patterns it must leave alone.
TEST(RegionalFormsTest, NumericPatternsMatchStrftime) {
  // The patterns cover numeric fields, a literal %%, text around the fields, and conversions that
  // strftime must itself handle (names, %x and the O modifier).
  const char* const patterns[] = {"%d.%m.%Y", "%e/%m/%y", "%Y-%m-%d", "%m/%d/%Y", "%d%%%m", "x%Yy",
                                  "%d %B %Y", "%a %d", "%x", "%Od/%Om"};
  const DateTime dates[] = {{2000, 1, 1, 0, 0, 1},   {2016, 4, 3, 14, 5, 9}, {2009, 12, 31, 23, 59, 59},
                            {2255, 2, 28, 9, 7, 30}, {2100, 10, 9, 12, 0, 0}};
  for (const char* pattern : patterns) {
    const RegionalForms forms(pattern, "%H:%M:%S", '.');
    for (const DateTime& when : dates) {
      std::tm tm{};
      // std::tm counts years from 1900 and months from 0.
      tm.tm_year = when.year - 1900;
      tm.tm_mon = when.month - 1;
      tm.tm_mday = when.day;
      tm.tm_hour = when.hour;
      tm.tm_min = when.minute;
      tm.tm_sec = when.second;
      ::timegm(&tm);  // fills the week and year day that names need
      char date[128];
      char time[32];
      // strftime returns the number of bytes it wrote, which is used as the length, so the buffers
      // never need a terminating NUL.
      const std::string expected = std::string(date, std::strftime(date, sizeof date, pattern, &tm)) + " " +
                                   std::string(time, std::strftime(time, sizeof time, "%H:%M:%S", &tm));
      EXPECT_EQ(forms.GeneralDateText(when), expected) << pattern << " " << when.year << "-" << when.month;
    }
  }
}

TEST(RegionalFormsTest, FormsOutsideTheCodePageFallBackToIso) {
  struct Case {
    const char* locale;
    const char* afternoon;
    const char* unset;
  };
  const DateTime afternoon{2016, 4, 3, 14, 5, 9};
  for (const Case& c : {Case{"fa_IR", "2016-04-03 14:05:09", "00:00:00"},
                        Case{"ps_AF", "2016-04-03 14:05:09", "00:00:00"},
                        // Greek: the date keeps its form, the time with a Greek "μμ" falls back.
                        Case{"el_GR.UTF-8", "03/04/2016 14:05:09", "00:00:00"},
                        Case{"de_DE.UTF-8", "03.04.2016 14:05:09", "00:00:00"}}) {
    if (locale_t probe = newlocale(LC_ALL_MASK, c.locale, static_cast<locale_t>(0))) {
      freelocale(probe);
    } else {
      // Unlike the skip above, a missing locale here counts as a failure, and the loop moves on to
      // the next locale.
      ADD_FAILURE() << c.locale << " is not installed (tools/ensure_deps.sh installs locales-all)";
      continue;
    }
    ::setenv("LC_ALL", c.locale, 1);
    const RegionalForms forms = RegionalForms::FromEnvironment();
    EXPECT_EQ(forms.GeneralDateText(afternoon), c.afternoon) << c.locale;
    // Even where the date keeps its local form, an unset value comes out as 00:00:00 alone.
    EXPECT_EQ(forms.GeneralDateText(std::nullopt), c.unset) << c.locale;
    ::unsetenv("LC_ALL");
  }
}

}  // namespace
}  // namespace kestavon
