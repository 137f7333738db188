// `kestavon archive copy` between a station's file and the test run's
// PostgreSQL server (tests/support/postgres_server.sh), in a database of the
// test's own: the frames go there and back unchanged, each once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "archive_postgres/pg_connection.h"
#include "generator/capture_writers.h"
#include "support/cli_runner.h"
#include "support/temp_folder.h"

namespace kestavon::archive_postgres {
namespace {

class CopyCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(KESTAVON_TEST_POSTGRES_ADDRESS_FILE);
    std::getline(in, server_);
    ASSERT_FALSE(server_.empty()) << "the test run's PostgreSQL server did not start";
    std::string error;
    admin_ = Connection::Open(server_, error);
    ASSERT_TRUE(admin_) << error;
    admin_->Run("DROP DATABASE IF EXISTS copy_cli WITH (FORCE)");
    ASSERT_TRUE(admin_->Run("CREATE DATABASE copy_cli").Ok());
    address_ = server_;
    address_.replace(address_.find("/postgres?"), 10, "/copy_cli?");
    dir_ = test::MakeTempFolder("kestavon-copy-cli-");
  }
  void TearDown() override {
    if (admin_) admin_->Run("DROP DATABASE IF EXISTS copy_cli WITH (FORCE)");
    std::filesystem::remove_all(dir_);
  }
  test::CliResult Run(const std::vector<std::string>& arguments) {
    return test::RunCli(KESTAVON_EXE, arguments, dir_);
  }
  std::string Export(const std::string& archive, const std::string& format) {
    const test::CliResult result = Run({"archive", "export", "--archive", archive, "--format", format, "-"});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }
  // The counts in "added N frames (…), M already in the archive".
  static std::string Counts(const std::string& line, const std::string& verb) {
    const size_t from = line.find(verb);
    const size_t to = line.find(')', from);
    return from == std::string::npos || to == std::string::npos ? "" : line.substr(from + verb.size(), to - from - verb.size() + 1);
  }

  std::string server_;
  std::string address_;
  std::filesystem::path dir_;
  std::unique_ptr<Connection> admin_;
};

TEST_F(CopyCliTest, AStationsFileGoesToTheServerAndBackUnchangedEachFrameOnce) {
  gen::CaptureOptions options;
  options.mission = true;
  options.frames = 3000;
  {
    std::ofstream out(dir_ / "pass.kss", std::ios::binary);
    gen::WriteKissCapture(out, options);
  }
  const test::CliResult added = Run({"archive", "add", "--archive", "station.sqlite", "--station", "north", "pass.kss"});
  ASSERT_EQ(added.status, 0) << added.err;
  const std::string counts = Counts(added.err, "added ");
  ASSERT_NE(counts, "");

  const test::CliResult shared = Run({"archive", "copy", "--from", "station.sqlite", "--to", address_});
  ASSERT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(shared.err, "copied " + counts + ", 0 already there\n");
  const test::CliResult again = Run({"archive", "copy", "--from", "station.sqlite", "--to", address_});
  ASSERT_EQ(again.status, 0) << again.err;
  const std::string total = counts.substr(0, counts.find(' '));
  EXPECT_EQ(again.err, "copied 0 frames (sensor 0, power 0, beacon 0), " + total + " already there\n");

  const test::CliResult laptop = Run({"archive", "copy", "--from", address_, "--to", "laptop.sqlite"});
  ASSERT_EQ(laptop.status, 0) << laptop.err;
  EXPECT_EQ(laptop.err, "copied " + counts + ", 0 already there\n");
  for (const char* format : {"csv", "jsonl", "kiss"}) {
    EXPECT_EQ(Export("laptop.sqlite", format), Export("station.sqlite", format)) << format;
  }

  const test::CliResult itself = Run({"archive", "copy", "--from", address_, "--to", address_});
  EXPECT_EQ(itself.status, 1);
  EXPECT_NE(itself.err.find("is both --from and --to; nothing was copied"), std::string::npos) << itself.err;
}

TEST_F(CopyCliTest, FollowCopiesWhatTheStationAddsWhileItRunsUntilStopped) {
  for (const uint64_t seed : {1, 2}) {
    gen::CaptureOptions options;
    options.mission = true;
    options.seed = seed;
    options.frames = 1000;
    std::ofstream out(dir_ / ("pass" + std::to_string(seed) + ".kss"), std::ios::binary);
    gen::WriteKissCapture(out, options);
  }
  const std::string station = (dir_ / "station.sqlite").string();
  ASSERT_EQ(Run({"archive", "add", "--archive", station, "pass1.kss"}).status, 0);
  // The second pass arrives while the copy follows.
  std::filesystem::create_directory(dir_ / "adder");
  test::CliResult second;
  std::thread adder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    second = test::RunCli(KESTAVON_EXE, {"archive", "add", "--archive", station, (dir_ / "pass2.kss").string()},
                          dir_ / "adder");
  });
  const test::CliResult followed = test::RunCli(
      "timeout", {"--preserve-status", "-s", "TERM", "8", KESTAVON_EXE, "archive", "copy", "--from", station, "--to",
                  address_, "--follow"},
      dir_);
  adder.join();
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(followed.status, 0) << followed.err;
  const std::string secondCounts = Counts(second.err, "added ");
  EXPECT_NE(followed.err.find("\ncopied " + secondCounts + ", "), std::string::npos) << followed.err;

  ASSERT_EQ(Run({"archive", "copy", "--from", address_, "--to", "laptop.sqlite"}).status, 0);
  EXPECT_EQ(Export("laptop.sqlite", "kiss"), Export("station.sqlite", "kiss"));
}

}  // namespace
}  // namespace kestavon::archive_postgres
