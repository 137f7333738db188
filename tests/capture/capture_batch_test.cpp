#include "capture/capture_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/frames.h"
#include "support/load_fixture.h"

namespace kestavon {
namespace {

TEST(CaptureBatchTest, PathsAreSortedAlphabeticallyWithoutRegardToCase) {
  EXPECT_EQ(SortedPaths({"/d/b.kss", "/d/a.kss", "/d/B.kss", "/c/z.kss", "/d/A.kss"}),
            (std::vector<std::string>{"/c/z.kss", "/d/A.kss", "/d/a.kss", "/d/B.kss", "/d/b.kss"}));
}

TEST(CaptureBatchTest, ReaderByName) {
  EXPECT_EQ(KindByName("/x/day1.log"), CaptureKind::ServerLog);
  EXPECT_EQ(KindByName("/x/DAY1.LOG"), CaptureKind::ServerLog);
  EXPECT_EQ(KindByName("/x/pass1.kss"), CaptureKind::Kiss);
  EXPECT_EQ(KindByName("/x/log"), CaptureKind::Kiss);
  EXPECT_EQ(KindByName("/x.log/pass1.txt"), CaptureKind::Kiss);
}

class BatchFilesTest : public test::LoadFixture {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const test::Bytes& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << std::string(bytes.begin(), bytes.end());
    return path.string();
  }
  BatchOutcome Run(const std::vector<std::string>& paths) {
    BatchSteps steps;
    steps.afterFile = [this] { refreshed.push_back(currentFile); };
    return ReadBatch(paths, ctx, currentFile, steps);
  }

  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("kestavon-batch-" + std::to_string(::getpid()));
  std::string currentFile;
  std::vector<std::string> refreshed;
};

TEST_F(BatchFilesTest, KissFileThatCannotBeOpenedStopsTheBatch) {
  const std::string first = Write("a.kss", test::Kiss(test::SensorFrame()));
  const std::string second = (dir_ / "b.kss").string();  // missing
  const std::string third = Write("c.kss", test::Kiss(test::SensorFrame()));
  const BatchOutcome outcome = Run({first, second, third});
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.failedPath, second);
  EXPECT_EQ(currentFile, second);
  EXPECT_EQ(refreshed, std::vector<std::string>{first});
  EXPECT_EQ(state.SensorCount, 1);
  EXPECT_EQ(window.statuses.back(), second);
  EXPECT_EQ(window.busy.back(), false);
}

TEST_F(BatchFilesTest, ServerLogThatCannotBeOpenedDoesNotStopTheBatch) {
  const std::string line = test::LogLine("2016-04-03 14:05:10", test::SensorFrame()) + "\n";
  const std::string first = Write("a.log", test::Bytes(line.begin(), line.end()));
  const std::string second = (dir_ / "b.log").string();
  const std::string third = Write("c.log", test::Bytes(line.begin(), line.end()));
  const BatchOutcome outcome = Run({first, second, third});
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(refreshed, (std::vector<std::string>{first, second, third}));
  EXPECT_EQ(state.SensorCount, 2);
  EXPECT_EQ(currentFile, third);
}

TEST_F(BatchFilesTest, OpeningTheSameFileTwiceAppendsItsRecordsTwice) {
  const std::string file = Write("a.kss", test::Kiss(test::SensorFrame()));
  Run({file});
  Run({file});
  EXPECT_EQ(state.SensorCount, 2);
  EXPECT_EQ(window.eventPasses, 2);  // before each file
}

}  // namespace
}  // namespace kestavon
