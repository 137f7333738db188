#include "app/input_files.h"

#include <gtest/gtest.h>

namespace kestavon {
namespace {

struct ReaderCase {
  ForcedReader forced;
  const char* path;
  CaptureKind kind;
};

class ReaderForTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderForTest, ForcedReaderWinsOverTheName) {
  EXPECT_EQ(ReaderFor(GetParam().forced, GetParam().path), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderForTest,
    ::testing::Values(ReaderCase{ForcedReader::None, "/d/pass.log", CaptureKind::ServerLog},
                      ReaderCase{ForcedReader::None, "/d/PASS.LOG", CaptureKind::ServerLog},
                      ReaderCase{ForcedReader::None, "/d/pass.kss", CaptureKind::Kiss},
                      ReaderCase{ForcedReader::None, "/d/log", CaptureKind::Kiss},
                      ReaderCase{ForcedReader::Kiss, "/d/pass.log", CaptureKind::Kiss},
                      ReaderCase{ForcedReader::ServerLog, "/d/pass.kss", CaptureKind::ServerLog}));

TEST(FullPathsTest, RelativeNamesAreTakenFromTheWorkingFolder) {
  EXPECT_EQ(FullPaths({"samples/pass1.kss", "/abs/b.log"}, "/home/ana"),
            (std::vector<std::string>{"/home/ana/samples/pass1.kss", "/abs/b.log"}));
  EXPECT_EQ(FullPaths({"a.kss"}, "/"), (std::vector<std::string>{"/a.kss"}));
  EXPECT_EQ(FullPaths({"./x/../a.kss", "/d/./b.kss"}, "/home/ana/"),
            (std::vector<std::string>{"/home/ana/a.kss", "/d/b.kss"}));
}

}  // namespace
}  // namespace kestavon
