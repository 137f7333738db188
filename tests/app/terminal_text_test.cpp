#include "app/terminal_text.h"

#include <gtest/gtest.h>

namespace kestavon {
namespace {

// Nothing in a name may reach the terminal as a control; everything else,
// whatever its encoding, stays byte for byte.
TEST(TerminalTextTest, ControlCharactersInNamesAreWrittenAsHex) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"/caps/pass1.kss", "/caps/pass1.kss"},
      {"a\nb.kss", "a\\x0Ab.kss"},
      {"\x1b[2J\x1b]0;title\x07.kss", "\\x1B[2J\\x1B]0;title\\x07.kss"},
      {std::string("nul\0.kss", 8), "nul\\x00.kss"},
      {"tab\there\r\x7f", "tab\\x09here\\x0D\\x7F"},
      // UTF-8 names stay; the C1 controls U+0080..U+009F do not
      {"M\xc3\xa4rz \xe2\x82\xac \xf0\x9f\x9b\xb0.kss", "M\xc3\xa4rz \xe2\x82\xac \xf0\x9f\x9b\xb0.kss"},
      {"csi\xc2\x9b" "31m", "csi\\xC2\\x9B31m"},
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
      // bytes of other encodings: Latin-1 letters stay, a lone C1 byte does not
      {"p\xe4ss.kss", "p\xe4ss.kss"},
      {"csi\x9b" "31m", "csi\\x9B31m"},
      {"cut\xc2", "cut\xc2"},
      {"overlong\xc0\x9b", "overlong\xc0\\x9B"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalText(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace kestavon
