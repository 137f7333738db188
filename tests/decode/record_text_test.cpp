#include "decode/record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kestavon {
namespace {

// Texts on both sides of what the record holds in itself, with the bytes a
// capture may carry (NUL and Windows-1252 letters included).
const std::string kTexts[] = {
    "",
    "2016-04-03 14:05:09",
    std::string("a\0b\xE9", 4),
    std::string(RecordText::kInline, 'x'),
    std::string(RecordText::kInline + 1, 'y'),
    "Wednesday, 3 April 2016 14:05:09 o'clock",
};

TEST(RecordTextTest, HoldsEveryTextWhateverItHeldBefore) {
  for (const std::string& before : kTexts) {
    for (const std::string& text : kTexts) {
      RecordText assigned(before);
      assigned = text;
      EXPECT_EQ(assigned.view(), text) << "after " << before.size() << " characters";
      EXPECT_EQ(assigned.size(), text.size());
      EXPECT_EQ(assigned.empty(), text.empty());

      RecordText copied(before);
      copied = assigned;
      EXPECT_EQ(copied, text);
      EXPECT_EQ(assigned, text) << "the copy's source is unchanged";

      RecordText moved(before);
      moved = std::move(copied);
      EXPECT_EQ(moved.str(), text);
      EXPECT_EQ(RecordText(moved), RecordText(text));
    }
  }
}

TEST(RecordTextTest, ComparesAndClearsAsAString) {
  RecordText text("2016-04-03");
  EXPECT_TRUE(text == "2016-04-03");
  EXPECT_FALSE(text == "2016-04-0");
  EXPECT_FALSE(text == std::string("2016-04-03", 11));  // a trailing NUL is a character
  text.clear();
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace kestavon
