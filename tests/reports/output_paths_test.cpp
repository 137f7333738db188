#include "reports/output_paths.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "test_files.h"
#include "support/case_names.h"

namespace kestavon {
namespace {

struct PathCase {
  const char* name;
  const char* currentFile;
  const char* extension;
  const char* expected;
};

class ReportPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ReportPathTest, ReplacesOnlyTheFileNamesExtension) {
  EXPECT_EQ(OutputPathFor(GetParam().currentFile, GetParam().extension), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportPathTest,
    ::testing::Values(PathCase{"report", "/captures/pass1.kss", ".tlm", "/captures/pass1.tlm"},
                      PathCase{"csv", "/captures/pass1.kss", ".csv", "/captures/pass1.csv"},
                      // a dot in a folder name stays part of the folder
                      PathCase{"dot in folder", "/sat.data/pass1.kss", ".tlm", "/sat.data/pass1.tlm"},
                      // two inputs that differ after their first dot keep apart
                      PathCase{"two dots first", "/caps/pass.1.kss", ".tlm", "/caps/pass.1.tlm"},
                      PathCase{"two dots second", "/caps/pass.2.kss", ".tlm", "/caps/pass.2.tlm"},
                      // no dot in the name: the extension is appended
                      PathCase{"no dot", "/caps/pass1", ".csv", "/caps/pass1.csv"},
                      PathCase{"no dot in name but in folder", "/caps.d/pass1", ".csv", "/caps.d/pass1.csv"},
                      PathCase{"capital extension", "/logs/DAY1.LOG", ".tlm", "/logs/DAY1.tlm"},
                      PathCase{"bare name", "pass1.kss", ".tlm", "pass1.tlm"},
                      PathCase{"no input", "", ".tlm", ""}),
    test::CaseName());

struct SnapshotCase {
  const char* name;
  const char* imagePath;
  const char* currentFile;
  const char* bmp;
  const char* png;
};

class SnapshotPathTest : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(SnapshotPathTest, NamesTheImageAfterTheInputFileName) {
  const std::string bmp = SnapshotBmpPath(GetParam().imagePath, GetParam().currentFile);
  EXPECT_EQ(bmp, GetParam().bmp);
  EXPECT_EQ(SnapshotPngPath(bmp), GetParam().png);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotPathTest,
    ::testing::Values(
        SnapshotCase{"capture", "/pics/", "/caps/pass1.kss", "/pics/kestavon_pass1.bmp",
                     "/pics/kestavon_pass1.png"},
        // the prefix is not doubled
        SnapshotCase{"prefix not doubled", "/pics/", "/caps/kestavon_pass1.kss", "/pics/kestavon_pass1.bmp",
                     "/pics/kestavon_pass1.png"},
        // a server log gets a .bmp name too, never its own .log name
        SnapshotCase{"server log", "/pics/", "/logs/day1.log", "/pics/kestavon_day1.bmp",
                     "/pics/kestavon_day1.png"},
        SnapshotCase{"capital extension", "/pics/", "/caps/PASS1.KSS", "/pics/kestavon_PASS1.bmp",
                     "/pics/kestavon_PASS1.png"},
        // folders named kss or bmp, in the prefix or the input, stay as they are
        SnapshotCase{"folders named like extensions", "/kss/bmp/", "/kss.d/kestavon_a/pass1.kss", "/kss/bmp/kestavon_pass1.bmp",
                     "/kss/bmp/kestavon_pass1.png"},
        SnapshotCase{"no dot", "/pics/", "/caps/pass1", "/pics/kestavon_pass1.bmp", "/pics/kestavon_pass1.png"},
        SnapshotCase{"no input", "/pics/", "", "/pics/kestavon_.bmp", "/pics/kestavon_.png"},
        // a prefix without a closing separator runs on into the name
        SnapshotCase{"prefix without separator", "/PICS", "/caps/pass1.kss", "/PICSkestavon_pass1.bmp",
                     "/PICSkestavon_pass1.png"}),
    test::CaseName());

}  // namespace
}  // namespace kestavon
