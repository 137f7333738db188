// kestavon links no Qt: it starts the window program kestavon-viewer when no
// export is asked for and the live program kestavon-live for --connect, each
// found beside it or in ../libexec/kestavon.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cli_folder_test.h"
#include "support/frames.h"

namespace {

namespace fs = std::filesystem;
namespace test = kestavon::test;

// The window ends once it has been shown and has read its files.
const std::string kWindowEnvironment = "QT_QPA_PLATFORM=offscreen KESTAVON_QUIT_WHEN_SHOWN=1";

// A run of each companion program through kestavon, and what shows that it
// ran: the window reads a.kss and ends with 0; the live session finds no TNC
// on port 1 of the loopback and says so before its short duration ends.
struct Companion {
  const char* name;
  const char* built;
  std::vector<std::string> arguments;
  std::string environment;
  int status;
  std::string err;  // a part of stderr
};

std::vector<Companion> Companions() {
  return {{"kestavon-viewer", KESTAVON_VIEWER_EXE, {"a.kss"}, kWindowEnvironment, 0, ""},
          {"kestavon-live",
           KESTAVON_LIVE_EXE,
           {"--connect", "127.0.0.1:1", "--duration", "0.2"},
           "",
           1,
           "kestavon: 127.0.0.1:1: Connection refused"}};
}

class CompanionProgramTest : public test::CliFolderTest {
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

TEST_F(CompanionProgramTest, KestavonLinksNoQtAndTheLiveProgramNoGui) {
  const test::CliResult kestavon = test::RunCli("ldd", {KESTAVON_EXE}, folder_);
  ASSERT_EQ(kestavon.status, 0) << kestavon.err;
  EXPECT_NE(kestavon.out.find("libstdc++"), std::string::npos) << kestavon.out;
  EXPECT_EQ(kestavon.out.find("libQt6"), std::string::npos) << kestavon.out;

  const test::CliResult live = test::RunCli("ldd", {KESTAVON_LIVE_EXE}, folder_);
  ASSERT_EQ(live.status, 0) << live.err;
  EXPECT_NE(live.out.find("libQt6Network"), std::string::npos) << live.out;
  EXPECT_EQ(live.out.find("libQt6Gui"), std::string::npos) << live.out;
  EXPECT_EQ(live.out.find("libQt6Widgets"), std::string::npos) << live.out;
}

TEST_F(CompanionProgramTest, FoundBesideItOrInLibexec) {
  for (const Companion& c : Companions()) {
    SCOPED_TRACE(c.name);
    // the build tree: the programs in one folder
    const test::CliResult built = test::RunCli(KESTAVON_EXE, c.arguments, folder_, "", c.environment);
    EXPECT_EQ(built.status, c.status) << built.err;
    EXPECT_NE(built.err.find(c.err), std::string::npos) << built.err;
    // One prefix, the companion's own: kestavon writes nothing before it
    // starts the companion.
    EXPECT_EQ(built.err.find("kestavon: kestavon: "), std::string::npos) << built.err;
    EXPECT_TRUE(built.err.empty() || built.err.back() == '\n') << built.err;
    // The window has nothing to say after a good start.
    if (c.status == 0) {
      EXPECT_EQ(built.err.find("kestavon: "), std::string::npos) << built.err;
    }

    // installed: bin/kestavon and libexec/kestavon/<program>, called through
    // a link from elsewhere
    fs::remove_all(folder_ / "usr");
    fs::remove_all(folder_ / "links");
    const fs::path program = Place(KESTAVON_EXE, "usr/bin/kestavon");
    Place(c.built, std::string("usr/libexec/kestavon/") + c.name);
    fs::create_directories(folder_ / "links");
    fs::create_symlink(program, folder_ / "links" / "kestavon");
    const test::CliResult installed =
        test::RunCli((folder_ / "links" / "kestavon").string(), c.arguments, folder_, "", c.environment);
    EXPECT_EQ(installed.status, c.status) << installed.err;
    EXPECT_NE(installed.err.find(c.err), std::string::npos) << installed.err;
  }
}

TEST_F(CompanionProgramTest, MissingProgramIsSaidAndExportsStillRun) {
  const fs::path alone = Place(KESTAVON_EXE, "alone/kestavon");
  for (const Companion& c : Companions()) {
    SCOPED_TRACE(c.name);
    const test::CliResult run = test::RunCli(alone.string(), c.arguments, folder_, "", c.environment);
    EXPECT_EQ(run.status, 1);
    const std::string what = c.name == std::string("kestavon-live") ? "the live program " : "the window program ";
    EXPECT_EQ(run.err, "kestavon: " + what + c.name + " is neither beside " + alone.string() +
                           " nor in ../libexec/kestavon\n");
  }

  const test::CliResult headless = test::RunCli(alone.string(), {"--jsonl", "-", "a.kss"}, folder_);
  EXPECT_EQ(headless.status, 0) << headless.err;
  EXPECT_NE(headless.out.find("\"sensor_count\":1"), std::string::npos);
}

// Run on their own, the companions take kestavon's arguments: kestavon-live
// exports as kestavon does, kestavon-viewer hands --connect on to
// kestavon-live.
TEST_F(CompanionProgramTest, CompanionsOnTheirOwnTakeTheSameArguments) {
  const test::CliResult exported = test::RunCli(KESTAVON_LIVE_EXE, {"--jsonl", "-", "a.kss"}, folder_);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find("\"sensor_count\":1"), std::string::npos);

  const test::CliResult live =
      test::RunCli(KESTAVON_VIEWER_EXE, {"--connect", "127.0.0.1:1", "--duration", "0.2"}, folder_);
  EXPECT_EQ(live.status, 1);
  EXPECT_NE(live.err.find("kestavon: 127.0.0.1:1: Connection refused"), std::string::npos) << live.err;
}

}  // namespace
