// kestavon starts the window program kestavon-viewer when no export is asked
// for, and never loads the graphical libraries itself.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/cli_folder_test.h"
#include "support/frames.h"

namespace {

namespace fs = std::filesystem;
namespace test = kestavon::test;

// The window ends once it has been shown and has read its files.
const std::string kWindowEnvironment = "QT_QPA_PLATFORM=offscreen KESTAVON_QUIT_WHEN_SHOWN=1";

class WindowProgramTest : public test::CliFolderTest {
 protected:
  void SetUp() override {
    CliFolderTest::SetUp();
    const test::Bytes capture = test::Kiss(test::SensorFrame());
    std::ofstream(folder_ / "a.kss", std::ios::binary) << std::string(capture.begin(), capture.end());
  }
  // A copy of a built program at `relative` in the folder.
  fs::path Place(const char* built, const std::string& relative) {
    const fs::path to = folder_ / relative;
    fs::create_directories(to.parent_path());
    fs::copy_file(built, to);
    return to;
  }
};

TEST_F(WindowProgramTest, LinksNeitherQtGuiNorWidgets) {
  const test::CliResult ldd = test::RunCli("ldd", {KESTAVON_EXE}, folder_);
  ASSERT_EQ(ldd.status, 0) << ldd.err;
  EXPECT_NE(ldd.out.find("libQt6Core"), std::string::npos) << ldd.out;
  EXPECT_EQ(ldd.out.find("libQt6Gui"), std::string::npos) << ldd.out;
  EXPECT_EQ(ldd.out.find("libQt6Widgets"), std::string::npos) << ldd.out;
}

TEST_F(WindowProgramTest, FoundBesideItOrInLibexec) {
  // the build tree: both programs in one folder
  const test::CliResult built = test::RunCli(KESTAVON_EXE, {"a.kss"}, folder_, "", kWindowEnvironment);
  EXPECT_EQ(built.status, 0) << built.err;

  // installed: bin/kestavon and libexec/kestavon/kestavon-viewer, called
  // through a link from elsewhere
  const fs::path program = Place(KESTAVON_EXE, "usr/bin/kestavon");
  Place(KESTAVON_VIEWER_EXE, "usr/libexec/kestavon/kestavon-viewer");
  fs::create_directories(folder_ / "links");
  fs::create_symlink(program, folder_ / "links" / "kestavon");
  const test::CliResult installed =
      test::RunCli((folder_ / "links" / "kestavon").string(), {"a.kss"}, folder_, "", kWindowEnvironment);
  EXPECT_EQ(installed.status, 0) << installed.err;
}

TEST_F(WindowProgramTest, MissingWindowProgramIsSaidAndExportsStillRun) {
  const fs::path alone = Place(KESTAVON_EXE, "alone/kestavon");

  const test::CliResult window = test::RunCli(alone.string(), {"a.kss"}, folder_, "", kWindowEnvironment);
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.err, "kestavon: the window program kestavon-viewer is neither beside " + alone.string() +
                            " nor in ../libexec/kestavon\n");

  const test::CliResult headless = test::RunCli(alone.string(), {"--jsonl", "-", "a.kss"}, folder_);
  EXPECT_EQ(headless.status, 0) << headless.err;
  EXPECT_NE(headless.out.find("\"sensor_count\":1"), std::string::npos);
}

}  // namespace
