// kestavon with limits: the summary's "limits", the standard error lines,
// --fail-on and a limits file with an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/cli_folder_test.h"
#include "support/frames.h"

namespace kestavon {
namespace {

using test::Bytes;

class LimitsCliTest : public test::CliFolderTest {
 protected:
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((folder_ / name).parent_path());
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // Sensor records with these CPU temperatures (channel 9, raw / 16).
  void WriteCapture(const std::string& name, const std::vector<double>& cpuTemps) {
    Bytes capture;
    for (double temp : cpuTemps) {
      Bytes sensor = test::SensorFrame();
      test::PutLE(sensor, 42, static_cast<int16_t>(temp * 16));
      const Bytes framed = test::Kiss(sensor);
      capture.insert(capture.end(), framed.begin(), framed.end());
    }
    Write(name, std::string(capture.begin(), capture.end()));
  }
  static std::string LastLine(const std::string& text) {
    const size_t end = text.find_last_not_of('\n');
    return text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
  }
};

TEST_F(LimitsCliTest, SummaryGetsLimitsInChannelOrderWithNullsWhereNothingWas) {
  // G Y Y R G with a persistence of 2: the alarm reaches yellow, never red.
  WriteCapture("pass.kss", {20, 65, 65, 75, 20});
  Write("limits.conf", "22 6 6.5 8.5 9\n9 - - 60 70 2\n");
  const test::CliResult result = Run({"--limits", "limits.conf", "--jsonl", "-", "pass.kss"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string summary = LastLine(result.out);
  EXPECT_NE(summary.find(R"(,"limits":[)"
                         R"({"channel":9,"yellow":2,"red":1,"first":2,"min":20.0,"max":75.0,"alarm":"yellow"},)"
                         R"({"channel":22,"yellow":0,"red":0,"first":null,"min":null,"max":null,"alarm":"green"}]})"),
            std::string::npos)
      << summary;
}

TEST_F(LimitsCliTest, WithoutAFileNothingChanges) {
  WriteCapture("pass.kss", {20, 90});
  const test::CliResult plain = Run({"--jsonl", "-", "pass.kss"}, "", "XDG_CONFIG_HOME=" + folder_.string() + "/none");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(LastLine(plain.out).find("limits"), std::string::npos);
  // A gate without limits is a usage error, not a pass.
  const test::CliResult unchecked =
      Run({"--fail-on", "yellow", "--jsonl", "-", "pass.kss"}, "", "XDG_CONFIG_HOME=" + folder_.string() + "/none");
  EXPECT_EQ(unchecked.status, 2);
  EXPECT_EQ(unchecked.out, "");
  EXPECT_EQ(unchecked.err, "kestavon: --fail-on has no limits to check: give --limits FILE or make " +
                               folder_.string() + "/none/kestavon/limits.conf\n");
  // The user's own limits.conf is read like conf.ini.
  Write("config/kestavon/limits.conf", "9 - - 60 70\n");
  const test::CliResult found =
      Run({"--jsonl", "-", "--fail-on", "red", "pass.kss"}, "", "XDG_CONFIG_HOME=" + folder_.string() + "/config");
  EXPECT_EQ(found.status, 3) << found.err;
  EXPECT_NE(LastLine(found.out).find(R"("limits":[{"channel":9,"yellow":0,"red":1,"first":2,)"), std::string::npos)
      << found.out;
}

TEST_F(LimitsCliTest, StandardErrorTellsEachChannelThatLeftGreen) {
  WriteCapture("pass.kss", {20, 61.5, 30});
  Write("limits.conf", "9 - - 60 70\n10 - - 60 70\n");
  const test::CliResult result = Run({"--limits", "limits.conf", "--csv", "pass.kss"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("limits: channel 9 \"CPU Temp\": 1 yellow, 0 red of 3 records, first 2, min 20, "
                            "max 61.5, alarm reached yellow\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("channel 10"), std::string::npos) << result.err;
}

TEST_F(LimitsCliTest, FailOnGivesStatus3OnlyWhenTheLevelWasReachedAndAfterTheOutput) {
  // The alarm reaches yellow with the first file's limits and red with the
  // second's.
  WriteCapture("pass.kss", {20, 65, 75, 20});
  Write("yellow.conf", "9 - - 60 70 2\n");
  Write("red.conf", "9 - - 60 70 1\n");
  const struct {
    const char* limits;
    const char* failOn;
    int status;
  } cases[] = {{"yellow.conf", "yellow", 3}, {"yellow.conf", "red", 0}, {"red.conf", "red", 3}, {"red.conf", "yellow", 3}};
  for (const auto& c : cases) {
    std::filesystem::remove(folder_ / "out.jsonl");
    const test::CliResult result = Run({"--limits", c.limits, "--fail-on", c.failOn, "--jsonl", "out.jsonl", "pass.kss"});
    EXPECT_EQ(result.status, c.status) << c.limits << " " << c.failOn << ": " << result.err;
    EXPECT_NE(test::Slurp(folder_ / "out.jsonl").find("\"limits\":[{\"channel\":9"), std::string::npos)
        << c.limits << " " << c.failOn << ": the output is complete first";
  }
  // Without an export the run is still one of the command line, for cron
  // jobs: the channel's line on standard error, then the status.
  const test::CliResult bare = Run({"--limits", "red.conf", "--fail-on", "red", "pass.kss"});
  EXPECT_EQ(bare.status, 3) << bare.err;
  EXPECT_NE(bare.err.find("limits: channel 9 \"CPU Temp\": 1 yellow, 1 red of 4 records"), std::string::npos)
      << bare.err;
  // An output that failed is the answer: status 1, never hidden behind 3.
  const test::CliResult failed = Run({"--limits", "red.conf", "--fail-on", "red", "--jsonl", "pass.kss/", "pass.kss"});
  EXPECT_EQ(failed.status, 1) << failed.err;

  const test::CliResult wrong = Run({"--limits", "red.conf", "--fail-on", "orange", "--jsonl", "-", "pass.kss"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--fail-on needs yellow or red"), std::string::npos) << wrong.err;
}

TEST_F(LimitsCliTest, LimitsFileErrorReadsNothingAndExits2) {
  WriteCapture("pass.kss", {20});
  Write("bad.conf", "# bounds\n9 - - 60 70\n9 - - 61 71\n");
  const test::CliResult result = Run({"--limits", "bad.conf", "--jsonl", "out.jsonl", "--csv", "pass.kss"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("bad.conf: line 3: channel 9 is given twice (first on line 2)"), std::string::npos)
      << result.err;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.jsonl"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "pass.csv"));

  // The window opens all the same and says the reason itself (a window
  // started from a menu has no terminal); kestavon starts the same window.
  for (const char* program : {KESTAVON_VIEWER_EXE, KESTAVON_EXE}) {
    const test::CliResult window = test::RunCli(program, {"--limits", "bad.conf", "pass.kss"}, folder_, "",
                                                "QT_QPA_PLATFORM=offscreen KESTAVON_QUIT_WHEN_SHOWN=1");
    EXPECT_EQ(window.status, 0) << program << ": " << window.err;
  }
  // A snapshot is a script's command: it stops as an export does.
  const test::CliResult snapshot = Run({"--limits", "bad.conf", "--snapshot", "out.png", "pass.kss"});
  EXPECT_EQ(snapshot.status, 2);
  EXPECT_NE(snapshot.err.find("bad.conf: line 3: "), std::string::npos) << snapshot.err;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.png"));

  const test::CliResult missing = Run({"--limits", "none.conf", "--jsonl", "-", "pass.kss"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("none.conf: cannot be read"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace kestavon
