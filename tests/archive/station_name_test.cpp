#include "archive/station_name.h"

#include <gtest/gtest.h>

namespace kestavon::archive {
namespace {

TEST(StationNameTest, PlainTextIsANameControlCharactersAndBrokenUtf8AreNot) {
  struct Case {
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {"", true},
      {"GS 1", true},
      {"Sta\xC3\xA7\xC3\xA3o \xE2\x80\x94 \xF0\x9F\x9B\xB0", true},  // Estação — with a satellite emoji
      {"\xC2\xA0", true},                                         // no-break space: not a control character
      {"GS\n1", false},
      {"GS\t1", false},
      {"GS\r", false},
      {std::string("GS\0" "1", 4), false},
      {"GS\x7F", false},
      {"GS\x1B[31m", false},        // a terminal escape
      {"GS\xC2\x85", false},        // U+0085, a C1 line break
      {"GS\xC2\x9B" "31m", false},  // U+009B, C1 escape
      {"GS\xE9", false},            // Windows-1252, not UTF-8
      {"GS\xC3", false},            // cut short
      {"\xC0\xAF", false},          // an overlong '/'
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(StationNameProblem(c.name).empty(), c.accepted) << c.name;
}

}  // namespace
}  // namespace kestavon::archive
