// kestavon --snapshot, run as a ground station's script runs it: no display,
// the window's picture of a batch written as a PNG, the outcome in the exit
// status.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "support/cli_runner.h"
#include "support/frames.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

class SnapshotCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempFolder("kestavon-snapshot-cli-");
    WriteCapture("pass.kss", 100);
    WriteCapture("other.kss", -300);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void WriteCapture(const std::string& name, int16_t gyro) {
    test::Bytes sensor = test::SensorFrame();
    test::PutLE(sensor, 24, gyro);
    std::ofstream out(dir_ / name, std::ios::binary);
    const test::Bytes bytes = test::Concat({test::Kiss(test::TimestampFrame("2016-04-03 14:05:10")),
                                            test::Kiss(sensor), test::Kiss(test::PowerFrame()),
                                            test::Kiss(test::BeaconFrame("KESTAVON-1 SNAPSHOT"))});
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // No display: the picture must not need one. A session's runtime folder,
  // as a logged-in user has one.
  test::CliResult Snapshot(const std::vector<std::string>& arguments) {
    return RunCli(KESTAVON_EXE, arguments, dir_, "",
                  "DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=" + test::ShellQuote(dir_.string()));
  }
  fs::path dir_;
};

TEST_F(SnapshotCli, WritesTheWindowsPictureAsAPalettedPngWithoutADisplay) {
  const test::CliResult r = Snapshot({"--snapshot", "shot.png", "pass.kss"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "shot.png has been written\n");
  const QImage image((dir_ / "shot.png").string().c_str());
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.format(), QImage::Format_Indexed8);
  EXPECT_GT(image.width(), 600);
  // The window's grey is the one transparent colour.
  int transparent = 0;
  for (const QRgb colour : image.colorTable()) transparent += qAlpha(colour) == 0 ? 1 : 0;
  EXPECT_EQ(transparent, 1);
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);

  // The picture shows the batch that was read.
  ASSERT_EQ(Snapshot({"--snapshot", "other.png", "other.kss"}).status, 0);
  EXPECT_NE(test::Slurp(dir_ / "shot.png"), test::Slurp(dir_ / "other.png"));
  ASSERT_EQ(Snapshot({"--snapshot", "again.png", "pass.kss"}).status, 0);
  EXPECT_EQ(test::Slurp(dir_ / "shot.png"), test::Slurp(dir_ / "again.png"));
}

// A picture a script takes is no batch the user opened: the window's
// settings, recent batches among them, stay as they were.
TEST_F(SnapshotCli, LeavesTheWindowsRecentBatchesAlone) {
  const fs::path settings = dir_ / "config" / "kestavon" / "kestavon.ini";
  fs::create_directories(settings.parent_path());
  const std::string before = "[archive]\nstation=GS-1\n";
  std::ofstream(settings, std::ios::binary) << before;
  const test::CliResult r =
      RunCli(KESTAVON_EXE, {"--snapshot", "shot.png", "pass.kss"}, dir_, "",
             "DISPLAY= WAYLAND_DISPLAY= XDG_CONFIG_HOME=" + test::ShellQuote((dir_ / "config").string()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::Slurp(settings), before);
}

TEST_F(SnapshotCli, FailuresWriteNothingAndSayWhy) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string said;
    const char* absent;  // a file that must not exist afterwards
  };
  const std::vector<Case> cases = {
      {"an input as the target", {"--snapshot", "pass.kss", "pass.kss"},
       "kestavon: pass.kss is the input file and was not overwritten\n", nullptr},
      {"a file that cannot be read", {"--snapshot", "shot.png", "pass.kss", "missing.kss"},
       "was not written: a file of the batch could not be read", "shot.png"},
      {"a folder that does not exist", {"--snapshot", "no/such/shot.png", "pass.kss"}, "could not be written",
       "no/such/shot.png"},
  };
  const std::string capture = test::Slurp(dir_ / "pass.kss");
  for (const Case& c : cases) {
    const test::CliResult r = Snapshot(c.arguments);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
    if (c.absent != nullptr) {
      EXPECT_FALSE(fs::exists(dir_ / c.absent)) << c.name;
    }
    EXPECT_EQ(test::Slurp(dir_ / "pass.kss"), capture) << c.name;
  }
}

TEST_F(SnapshotCli, NeedsFilesAndNoExportOption) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--snapshot", "shot.png"},
        std::vector<std::string>{"--snapshot", "shot.png", "--csv", "pass.kss"}}) {
    const test::CliResult r = Snapshot(arguments);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
  }
}

}  // namespace
}  // namespace kestavon
