/*
 * Checks how FolderPart and LastComponent split a path. Each PartsCase row gives a path with the
 * folder and the last component expected, and one parameterized test compares both results for
 * every row. The rows cover bare names, the root, trailing and doubled separators and a final
 * "..".
 */
#include "capture/path_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_names.h"

namespace kestavon {
namespace {

struct PartsCase {
  const char* name;
  const char* path;
  const char* folder;
  const char* last;
};

class PathPartsTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(PathPartsTest, FolderAndLastComponent) {
  EXPECT_EQ(FolderPart(GetParam().path), GetParam().folder);
  EXPECT_EQ(LastComponent(GetParam().path), GetParam().last);
}

// Trailing separators are dropped before the split, so "/data/caps//" gives folder "/data" and
// last "caps". The root keeps "/" as its folder, with an empty last component.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathPartsTest,
    ::testing::Values(PartsCase{"full path", "/data/pass1.kss", "/data", "pass1.kss"},
                      // A bare name lies in the working folder: never "" (joined
                      // with "/" that would be the root).
                      PartsCase{"bare name", "pass1.kss", ".", "pass1.kss"},
                      PartsCase{"relative path", "caps/pass1.kss", "caps", "pass1.kss"},
                      PartsCase{"name in the root", "/pass1.kss", "/", "pass1.kss"},
                      PartsCase{"the root", "/", "/", ""},
                      PartsCase{"trailing separators", "/data/caps//", "/data", "caps"},
                      PartsCase{"doubled separator", "/data//pass1.kss", "/data", "pass1.kss"},
                      PartsCase{"dot dot", "/data/..", "/data", ".."}),
    test::CaseName());

}  // namespace
}  // namespace kestavon
