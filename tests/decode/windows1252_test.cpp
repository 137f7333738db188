#include "decode/windows1252.h"

#include <gtest/gtest.h>

namespace kestavon {
namespace {

TEST(Windows1252Test, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);
}

TEST(Windows1252Test, KnownCharacters) {
  EXPECT_EQ(Windows1252ToUtf8("\x80"), "\u20AC");
  EXPECT_EQ(Windows1252ToUtf8("\xE4"), "\u00E4");
  EXPECT_EQ(Windows1252ToUtf8("\x81"), "\u0081");  // undefined in the code page: kept as C1
  EXPECT_EQ(Windows1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(Utf8ToWindows1252("\u20AC \u00E4"), "\x80 \xE4");
  EXPECT_EQ(Utf8ToWindows1252("\u4E2D"), "?");     // not in the code page
  EXPECT_EQ(Utf8ToWindows1252("\xC3"), "?");        // truncated sequence
  EXPECT_EQ(Utf8ToWindows1252("\xC3(x"), "?(x");    // bad continuation
}

}  // namespace
}  // namespace kestavon
