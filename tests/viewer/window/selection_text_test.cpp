/*
 * These tests fix the text form of a file selection and the way it is read back. SelectionText
 * returns a single path unchanged, and turns several paths into their shared folder followed by
 * each bare name, with one NUL before each name. PathsFromSelectionText reverses this by joining
 * the folder to every name with one "/". SelectionFits bounds the length of such a text. The round
 * trip shows that bare names take "." as their folder, so they come back as "./name".
 */
#include "viewer/window/selection_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestavon {
namespace {

using namespace std::string_literals;

// One row gives the gtest name, the paths passed in, and the exact text expected.
struct SelectionCase {
  const char* name;
  std::vector<std::string> paths;
  std::string text;
};

class SelectionTextTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTextTest, TextHoldsFolderThenEachNameAfterOneNul) {
  EXPECT_EQ(SelectionText(GetParam().paths), GetParam().text);
}

// The "s" suffix builds std::string literals, so the embedded NULs stay in the expected text; a
// plain char literal would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Selections, SelectionTextTest,
    ::testing::Values(
        SelectionCase{"OnePathIsThePathItself", {"/data/pass1.kss"}, "/data/pass1.kss"},
        SelectionCase{"SeveralGiveFolderAndNames",
                      {"/data/b.kss", "/data/a.kss"},
                      "/data\0b.kss\0a.kss"s},
        SelectionCase{"RootFolderIsASlash", {"/a.kss", "/b.kss"}, "/\0a.kss\0b.kss"s},
        // A bare name lies in the working folder, not in an empty one.
        SelectionCase{"BareNamesLieInTheWorkingFolder", {"a.kss", "b.kss"}, ".\0a.kss\0b.kss"s},
        SelectionCase{"NothingGivesEmptyText", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// One row for the reverse direction gives the selection text and the paths it must yield, in
// order.
struct ListCase {
  const char* name;
  std::string text;
  std::vector<std::string> paths;
};

class PathsFromSelectionTextTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(PathsFromSelectionTextTest, FolderIsJoinedToEveryNameWithOneSeparator) {
  EXPECT_EQ(PathsFromSelectionText(GetParam().text), GetParam().paths);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PathsFromSelectionTextTest,
    ::testing::Values(
        ListCase{"TextWithoutNulIsOnePath", "/data/pass1.kss", {"/data/pass1.kss"}},
        ListCase{"NamesKeepTheirOrder",
                 "/data\0b.kss\0a.kss"s,
                 {"/data/b.kss", "/data/a.kss"}},
        // The separator goes in also after a folder that ends in one.
        ListCase{"FolderEndingInSeparatorGivesTwoInARow",
                 "/\0a.kss\0b.kss"s,
                 {"//a.kss", "//b.kss"}},
        ListCase{"SingleNameAfterFolder", "/data\0x.log"s, {"/data/x.log"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The list read back from a selection names the files that were chosen:
// bare names never turn into names in the root folder.
TEST(SelectionRoundTripTest, ListNamesTheChosenFiles) {
  // SelectionText gives ".\0a.kss\0b.kss" here, and joining "." to each name yields "./a.kss",
  // never "/a.kss".
  EXPECT_EQ(PathsFromSelectionText(SelectionText({"a.kss", "b.kss"})),
            (std::vector<std::string>{"./a.kss", "./b.kss"}));
  EXPECT_EQ(PathsFromSelectionText(SelectionText({"/data/a.kss", "/data/b.kss"})),
            (std::vector<std::string>{"/data/a.kss", "/data/b.kss"}));
}

// The bound is inclusive: a text of 2048 characters fits, 2049 does not, and zero length fits.
TEST(SelectionFitsTest, NameBufferHolds2048CharactersAndNoMore) {
  EXPECT_TRUE(SelectionFits(0));
  EXPECT_TRUE(SelectionFits(2048));
  EXPECT_FALSE(SelectionFits(2049));
}

TEST(SelectionFitsTest, ManyLongNamesOverflowTheBufferWhileOnePathFits) {
  std::vector<std::string> paths;
  for (int i = 0; i < 100; ++i) paths.push_back("/captures/ground-station-pass-" + std::to_string(1000 + i) + ".kss");
  // "/captures" + 100 * (NUL + 28 characters)
  const std::string text = SelectionText(paths);
  // The total is 9 + 100 × 29 = 2909 characters, well past 2048.
  EXPECT_EQ(text.size(), 9u + 100u * 29u);
  EXPECT_FALSE(SelectionFits(text.size()));
  // A single path is returned whole, so the text is the 38-character path itself, which fits.
  EXPECT_TRUE(SelectionFits(SelectionText({paths.front()}).size()));
}

}  // namespace
}  // namespace kestavon
