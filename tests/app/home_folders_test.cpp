// Where the programs find the user's folders: the settings, the limits file
// and the archive come from the user's home, which the password database
// gives when HOME is unset, never from "/"; a data folder that cannot be made
// is told with its own reason.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "reports/system_folder.h"
#include "support/cli_folder_test.h"
#include "support/frames.h"

namespace kestavon {
namespace {

namespace fs = std::filesystem;

class HomeFoldersTest : public test::CliFolderTest {
 protected:
  void SetUp() override {
    test::CliFolderTest::SetUp();
    // Two records, the second with a CPU temperature of 75 degrees.
    test::Bytes capture = test::Kiss(test::TimestampFrame("2016-04-03 14:05:10"));
    for (const int16_t temp : {20, 75}) {
      test::Bytes sensor = test::SensorFrame();
      test::PutLE(sensor, 42, static_cast<int16_t>(temp * 16));
      const test::Bytes framed = test::Kiss(sensor);
      capture.insert(capture.end(), framed.begin(), framed.end());
    }
    std::ofstream(folder_ / "pass.kss", std::ios::binary)
        .write(reinterpret_cast<const char*>(capture.data()), static_cast<std::streamsize>(capture.size()));
  }

  // The environment of a user without HOME (nor XDG folders) whose entry in
  // the password database, played by nss_wrapper, names `home`.
  std::string WithoutHome(const fs::path& home) {
    std::ofstream(folder_ / "passwd") << "tester:x:" << ::getuid() << ":" << ::getgid() << ":Tester:" << home.string()
                                      << ":/bin/sh\n";
    std::ofstream(folder_ / "group") << "tester:x:" << ::getgid() << ":\n";
    return "env -u HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME LD_PRELOAD=" + test::ShellQuote(KESTAVON_NSS_WRAPPER) +
           " NSS_WRAPPER_PASSWD=" + test::ShellQuote((folder_ / "passwd").string()) +
           " NSS_WRAPPER_GROUP=" + test::ShellQuote((folder_ / "group").string());
  }
};

TEST_F(HomeFoldersTest, WithoutHomeTheUsersFoldersComeFromThePasswordDatabase) {
  ASSERT_TRUE(fs::exists(KESTAVON_NSS_WRAPPER)) << "libnss-wrapper is missing (tools/ensure_deps.sh installs it)";
  const fs::path home = folder_ / "home";
  fs::create_directories(home / ".config" / "kestavon");
  std::ofstream(home / ".config" / "kestavon" / "limits.conf") << "9 - - 60 70\n";
  const std::string environment = WithoutHome(home);

  // The limits file of the user's configuration folder.
  const test::CliResult gate = Run({"--csv", "--fail-on", "red", "pass.kss"}, "", environment);
  EXPECT_EQ(gate.status, 3) << gate.err;
  EXPECT_NE(gate.err.find("limits: channel 9 \"CPU Temp\": 0 yellow, 1 red of 2 records"), std::string::npos)
      << gate.err;

  // The default archive.
  const test::CliResult add = Run({"archive", "add", "pass.kss"}, "", environment);
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_TRUE(fs::is_regular_file(home / ".local" / "share" / "kestavon" / "archive.sqlite"));

  // The window's own settings, which remember the batch it opened.
  const test::CliResult window =
      Run({"pass.kss"}, "", environment + " QT_QPA_PLATFORM=offscreen KESTAVON_QUIT_WHEN_SHOWN=1");
  EXPECT_EQ(window.status, 0) << window.err;
  EXPECT_NE(test::Slurp(home / ".config" / "kestavon" / "kestavon.ini").find("pass.kss"), std::string::npos);
}

TEST_F(HomeFoldersTest, AHomeFolderIsTakenFromTheVariableWhenSetAndFromThePasswordDatabaseOtherwise) {
  const char* saved = std::getenv("HOME");
  const std::string was = saved != nullptr ? saved : "";
  ::setenv("HOME", "/somewhere/else", 1);
  EXPECT_EQ(UserHomeFolder(), "/somewhere/else");
  ::unsetenv("HOME");
  const std::string fromDatabase = UserHomeFolder();
  EXPECT_FALSE(fromDatabase.empty());
  EXPECT_NE(fromDatabase, "/somewhere/else");
  ::setenv("HOME", "", 1);
  EXPECT_EQ(UserHomeFolder(), fromDatabase);
  SettleHomeVariable();
  EXPECT_EQ(std::string(std::getenv("HOME")), fromDatabase);
  if (saved != nullptr) {
    ::setenv("HOME", was.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(HomeFoldersTest, ADataFolderThatCannotBeMadeIsToldWithItsReason) {
  std::ofstream(folder_ / "plain") << "a file, not a folder";
  const test::CliResult add =
      Run({"archive", "add", "pass.kss"}, "", "XDG_DATA_HOME=" + test::ShellQuote((folder_ / "plain" / "data").string()));
  EXPECT_EQ(add.status, 1);
  EXPECT_NE(add.err.find((folder_ / "plain" / "data" / "kestavon").string() +
                         ": cannot be made: Not a directory; nothing was added"),
            std::string::npos)
      << add.err;
}

}  // namespace
}  // namespace kestavon
