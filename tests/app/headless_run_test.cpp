// Whole headless runs in this process, where a test can make the disk fail.
#include "app/headless_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "capture/regular_file.h"
#include "support/cli_runner.h"
#include "support/frames.h"
#include "support/bad_block.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

using test::bytesBeforeBadBlock;
using test::ReadUpToBadBlock;

namespace fs = std::filesystem;

class HeadlessRunTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ReplaceReadCall(nullptr);
    // rm walks a tree of any depth; remove_all stops at PATH_MAX.
    EXPECT_EQ(std::system(("rm -rf " + test::ShellQuote(dir_.string())).c_str()), 0);
  }
  void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  fs::path dir_ = test::MakeTempFolder("kestavon-run-");
};

// A bad block inside the capture fails the run: the earlier exports stay as
// they were, JSON Lines tell which file and why, and the exit status is 1.
TEST_F(HeadlessRunTest, AReadErrorInsideACaptureFailsTheRunAndWritesNoExport) {
  const test::Bytes frame = test::Kiss(test::SensorFrame());
  std::string capture;
  for (int i = 0; i < 50; ++i) capture.append(frame.begin(), frame.end());
  const fs::path input = dir_ / "pass.kss";
  Write(input, capture);
  Write(dir_ / "pass.csv", "the good export");
  bytesBeforeBadBlock = static_cast<long long>(25 * frame.size() + frame.size() / 2);
  ReplaceReadCall(ReadUpToBadBlock);

  CommandLine options;
  options.files = {input.string()};
  options.writeCsv = true;
  options.writeTlm = true;
  options.jsonlPath = (dir_ / "out.jsonl").string();
  std::ostringstream err;
  EXPECT_EQ(RunHeadless(options, STDOUT_FILENO, err), 1);

  EXPECT_EQ(test::Slurp(dir_ / "pass.csv"), "the good export");
  EXPECT_FALSE(fs::exists(dir_ / "pass.tlm"));
  EXPECT_NE(err.str().find("cannot read " + input.string() + ": Input/output error"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find("has been written"), std::string::npos) << err.str();
  const std::string jsonl = test::Slurp(dir_ / "out.jsonl");
  EXPECT_NE(jsonl.find(R"("read":false,"error":"Input/output error")"), std::string::npos) << jsonl;
  EXPECT_NE(jsonl.find(R"("sensor_count":25,)"), std::string::npos) << jsonl;
}

// Files that gave no telemetry and a log still being written are named on
// standard error without failing the run; names never reach the terminal
// with their control characters.
TEST_F(HeadlessRunTest, FilesWithoutTelemetryAndUnendedLastLinesAreNamed) {
  const std::string line = test::LogLine("2016-04-03 01:00:00", test::SensorFrame());
  const std::string hostile = "\x1b]0;owned\x07\n.log";
  Write(dir_ / "empty.kss", "");
  Write(dir_ / "text.log", "not a log\nat all\n");
  Write(dir_ / "open.log", line + "\n" + line);
  Write(dir_ / hostile, line);
  Write(dir_ / "good.log", line + "\n");

  CommandLine options;
  for (const char* name : {"empty.kss", "text.log", "open.log", "good.log"}) options.files.push_back((dir_ / name).string());
  options.files.push_back((dir_ / hostile).string());
  options.jsonlPath = (dir_ / "out.jsonl").string();
  std::ostringstream err;
  EXPECT_EQ(RunHeadless(options, STDOUT_FILENO, err), 0);

  const std::string d = dir_.string();
  EXPECT_EQ(err.str(), "kestavon: " + d + "/\\x1B]0;owned\\x07\\x0A.log: no telemetry frames found\n"
                       "kestavon: " + d + "/\\x1B]0;owned\\x07\\x0A.log: last line not ended, not read\n"
                       "kestavon: " + d + "/empty.kss: no telemetry frames found\n"
                       "kestavon: " + d + "/open.log: last line not ended, not read\n"
                       "kestavon: " + d + "/text.log: no telemetry frames found\n");
  // JSON Lines name every file as it is.
  EXPECT_NE(test::Slurp(dir_ / "out.jsonl").find(R"(owned\u0007\n.log")"), std::string::npos);
}

// A working folder deeper than PATH_MAX: every input and output name, in
// full, is longer than the system takes in one piece.
TEST_F(HeadlessRunTest, AWorkingFolderDeeperThanPathMaxWorks) {
  const fs::path before = fs::current_path();
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  const std::string step(200, 'd');
  for (int depth = 0; depth < 25; ++depth) {
    ASSERT_EQ(::mkdir(step.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(step.c_str()), 0);
  }
  const test::Bytes frame = test::Kiss(test::SensorFrame());
  Write("pass.kss", std::string(frame.begin(), frame.end()));
  Write("pass.csv", "the earlier export");
  ASSERT_EQ(::symlink("pass.kss", "link.kss"), 0);

  CommandLine options;
  options.files = {"pass.kss"};
  options.writeCsv = true;
  options.writeTlm = true;
  options.jsonlPath = "out.jsonl";
  std::ostringstream err;
  const int status = RunHeadless(options, STDOUT_FILENO, err);
  options.files = {"link.kss"};
  options.jsonlPath = "pass.kss";  // the input, however long its full name
  options.writeCsv = options.writeTlm = false;
  std::ostringstream refused;
  const int refusedStatus = RunHeadless(options, STDOUT_FILENO, refused);

  const std::string csv = test::Slurp("pass.csv");
  const std::string jsonl = test::Slurp("out.jsonl");
  const bool tlm = fs::exists("pass.tlm");
  const std::string input = test::Slurp("pass.kss");
  ASSERT_EQ(::chdir(before.c_str()), 0);
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_NE(csv.find("\r\n"), std::string::npos);
  EXPECT_TRUE(tlm);
  EXPECT_NE(jsonl.find(R"("sensor_count":1,)"), std::string::npos) << jsonl;
  EXPECT_EQ(refusedStatus, 1);
  EXPECT_NE(refused.str().find("pass.kss is the input file and was not overwritten"), std::string::npos);
  EXPECT_EQ(input, std::string(frame.begin(), frame.end()));
}

}  // namespace
}  // namespace kestavon
