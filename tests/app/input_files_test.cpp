#include "app/input_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"
#include "support/case_names.h"

namespace kestavon {
namespace {

struct ReaderCase {
  const char* name;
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
    ::testing::Values(ReaderCase{"log name", ForcedReader::None, "/d/pass.log", CaptureKind::ServerLog},
                      ReaderCase{"log name in capitals", ForcedReader::None, "/d/PASS.LOG", CaptureKind::ServerLog},
                      ReaderCase{"kss name", ForcedReader::None, "/d/pass.kss", CaptureKind::Kiss},
                      ReaderCase{"log without a dot", ForcedReader::None, "/d/log", CaptureKind::Kiss},
                      ReaderCase{"kiss forced on a log", ForcedReader::Kiss, "/d/pass.log", CaptureKind::Kiss},
                      ReaderCase{"log forced on a kss", ForcedReader::ServerLog, "/d/pass.kss",
                                 CaptureKind::ServerLog}),
    test::CaseName());

TEST(FullPathsTest, RelativeNamesAreTakenFromTheWorkingFolder) {
  EXPECT_EQ(FullPaths({"samples/pass1.kss", "/abs/b.log"}, "/home/ana"),
            (std::vector<std::string>{"/home/ana/samples/pass1.kss", "/abs/b.log"}));
  EXPECT_EQ(FullPaths({"a.kss"}, "/"), (std::vector<std::string>{"/a.kss"}));
  // a working folder that was removed has no name: never read from the root
  EXPECT_EQ(FullPaths({"a.kss", "/d/b.kss"}, ""), (std::vector<std::string>{"a.kss", "/d/b.kss"}));
  // an empty name stays empty: it names no file, least of all the folder
  EXPECT_EQ(FullPaths({""}, "/home/ana"), (std::vector<std::string>{""}));
  EXPECT_EQ(FullPaths({"./x//a.kss", "/d/./b.kss"}, "/home/ana/"),
            (std::vector<std::string>{"/home/ana/x/a.kss", "/d/b.kss"}));
  // A final "/" or "/." makes a name a folder's: "a.kss/" is no name of a.kss.
  EXPECT_EQ(FullPaths({"a.kss/", "a.kss//", "a.kss/.", "x/./", "/"}, "/home/ana"),
            (std::vector<std::string>{"/home/ana/a.kss/", "/home/ana/a.kss/", "/home/ana/a.kss/", "/home/ana/x/",
                                      "/"}));
}

// With link -> real/sub, "link/../x.kss" is real/x.kss to the kernel; read as
// text it would be another file, ./x.kss.
TEST(FullPathsTest, DotDotAfterALinkLeadsWhereTheKernelGoes) {
  const std::filesystem::path dir = test::MakeTempFolder("kestavon-paths-");
  std::filesystem::create_directories(dir / "real/sub");
  std::filesystem::create_directory_symlink(dir / "real/sub", dir / "link");
  const std::string d = std::filesystem::canonical(dir).string();
  EXPECT_EQ(FullPaths({"link/../x.kss", "link/./../../real/sub/./y.kss", "link/sub2/../z.kss", "none/../a.kss"}, d),
            (std::vector<std::string>{d + "/real/x.kss", d + "/real/sub/y.kss", d + "/link/sub2/../z.kss",
                                      d + "/none/../a.kss"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestavon
