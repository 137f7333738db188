// Names of parameterized cases in the test listing (--gtest_list_tests and
// ctest): each case carries a `name` in words, which the listing shows in
// CamelCase ("power before any power frame" -> "PowerBeforeAnyPowerFrame"),
// so a failing case says what it holds instead of its number.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace kestavon::test {

// Letters and digits of `words`, each word starting with a capital; every
// other character only separates words. Test names may hold nothing else.
inline std::string CamelCaseName(std::string_view words) {
  std::string name;
  bool wordStart = true;
  for (const char c : words) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte)) {
      wordStart = true;
      continue;
    }
    name.push_back(wordStart ? static_cast<char>(std::toupper(byte)) : c);
    wordStart = false;
  }
  return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for cases with a `name`.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return CamelCaseName(info.param.name);
  }
};

}  // namespace kestavon::test
