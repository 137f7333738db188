/*
 * Tests batch reading of capture files: paths sorted case-insensitively, the reader picked from
 * the file name, and ReadBatch over real files in a temporary folder. A KISS file that cannot be
 * opened stops the batch, while a server log that cannot be opened is passed over. Each file
 * reached is summed up in reading order, a progress pass that cancels ends the load where it
 * stands, and rereading a file appends again. The fixture's state, window and ctx come from
 * test::LoadFixture, and Run records which file was current each time afterFile fires.
 */
#include "capture/capture_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/frames.h"
#include "support/load_fixture.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

TEST(CaptureBatchTest, PathsAreSortedAlphabeticallyWithoutRegardToCase) {
  // Case is ignored first, and ties put upper case first, so A.kss comes before a.kss. The whole
  // path is compared, so /c/ sorts before /d/.
  EXPECT_EQ(SortedPaths({"/d/b.kss", "/d/a.kss", "/d/B.kss", "/c/z.kss", "/d/A.kss"}),
            (std::vector<std::string>{"/c/z.kss", "/d/A.kss", "/d/a.kss", "/d/B.kss", "/d/b.kss"}));
}

TEST(CaptureBatchTest, ReaderByName) {
  // Only a final ".log" in any case picks the server log reader. A bare "log" name, or ".log" in a
  // folder name, falls to KISS.
  EXPECT_EQ(KindByName("/x/day1.log"), CaptureKind::ServerLog);
  EXPECT_EQ(KindByName("/x/DAY1.LOG"), CaptureKind::ServerLog);
  EXPECT_EQ(KindByName("/x/pass1.kss"), CaptureKind::Kiss);
  EXPECT_EQ(KindByName("/x/log"), CaptureKind::Kiss);
  EXPECT_EQ(KindByName("/x.log/pass1.txt"), CaptureKind::Kiss);
}

class BatchFilesTest : public test::LoadFixture {
 protected:
  // Each test gets a fresh folder from MakeTempFolder, removed with everything written in it.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const test::Bytes& bytes) {
    const auto path = dir_ / name;
    // Written in binary so that frame bytes reach the file unchanged.
    std::ofstream(path, std::ios::binary) << std::string(bytes.begin(), bytes.end());
    return path.string();
  }
  BatchOutcome Run(const std::vector<std::string>& paths) {
    // The recording window's steps are kept, and only afterFile is replaced, to note currentFile,
    // which ReadBatch sets through the reference.
    BatchSteps steps = window.Steps();
    steps.afterFile = [this] { refreshed.push_back(currentFile); };
    return ReadBatch(paths, ctx, currentFile, steps);
  }

  std::filesystem::path dir_ = test::MakeTempFolder("kestavon-batch-");
  std::string currentFile;
  std::vector<std::string> refreshed;
};

// The batch stops at the missing second file, so the third is never read and only the first is
// refreshed. currentFile and the last status both name the failing path.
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
}

// afterFile still fires for the missing log, and the two readable logs give one sensor record
// each.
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

// d.kss stops the batch, so e.kss gets no summary, which leaves four entries. The missing log is
// summed up with its error and unread, and it is still refreshed.
TEST_F(BatchFilesTest, EachFileReachedIsSummedUpInReadingOrder) {
  const std::string line = test::LogLine("2016-04-03 14:05:10", test::PowerFrame()) + "\n";
  const std::string kiss = Write("a.kss", test::Concat({test::Kiss(test::SensorFrame()), test::Kiss(test::SensorFrame())}));
  const std::string missingLog = (dir_ / "b.log").string();
  const std::string log = Write("c.log", test::Bytes(line.begin(), line.end()));
  const std::string missingKiss = (dir_ / "d.kss").string();
  const std::string never = Write("e.kss", test::Kiss(test::SensorFrame()));
  const BatchOutcome outcome = Run({kiss, missingLog, log, missingKiss, never});
  ASSERT_EQ(outcome.files.size(), 4u);
  const std::vector<FileSummary>& files = outcome.files;
  EXPECT_EQ(files[0].path, kiss);
  EXPECT_EQ(files[0].kind, CaptureKind::Kiss);
  EXPECT_TRUE(files[0].read);
  EXPECT_EQ(files[0].frames, (FrameCounts{.sensor = 2}));
  EXPECT_EQ(files[1].path, missingLog);
  EXPECT_EQ(files[1].kind, CaptureKind::ServerLog);
  EXPECT_FALSE(files[1].read);  // the batch goes on after it
  EXPECT_EQ(files[1].error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(files[2].frames, (FrameCounts{.power = 1}));
  EXPECT_EQ(files[3].path, missingKiss);  // stopped the batch: the last entry
  EXPECT_FALSE(files[3].read);
  EXPECT_EQ(files[3].error, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(refreshed, (std::vector<std::string>{kiss, missingLog, log}));
}

TEST_F(BatchFilesTest, AProgressReportThatEndsTheLoadStopsTheBatchWhereItStands) {
  const std::string line = test::LogLine("2016-04-03 14:05:10", test::SensorFrame()) + "\n";
  const std::string threeLines = line + line + line;
  const std::string kiss = Write("a.kss", test::Kiss(test::SensorFrame()));
  const std::string log = Write("b.log", test::Bytes(threeLines.begin(), threeLines.end()));
  const std::string last = Write("c.kss", test::Kiss(test::SensorFrame()));
  struct Case {
    const char* name;
    // The log has three lines, so the passes are 1, 2, 3–5 and 6. A full read gives 1 + 3 + 1 = 5
    // sensor records.
    int cancelAtPass;  // passes: before a.kss, before b.kss, before each line, before c.kss
    int sensorRecords;
    std::vector<std::string> refreshed;
    size_t filesReached;
  };
  const std::vector<Case> cases = {
      {"before the first file", 1, 0, {}, 0},
      {"before the second file", 2, 1, {kiss}, 1},
      {"before the log's second line", 4, 2, {kiss}, 2},
      {"before the last file", 6, 4, {kiss, log}, 2},
      {"never", 0, 5, {kiss, log, last}, 3},
  };
  for (const Case& c : cases) {
    // The fixture is shared by every case, so state, window and the refreshed list are reset
    // before each run.
    state = TelemetryState{};
    window = test::RecordingLoad{};
    window.cancelAtPass = c.cancelAtPass;
    refreshed.clear();
    const BatchOutcome outcome = Run({kiss, log, last});
    EXPECT_EQ(outcome.cancelled, c.cancelAtPass != 0) << c.name;
    EXPECT_FALSE(outcome.stopped) << c.name;
    EXPECT_EQ(state.SensorCount, c.sensorRecords) << c.name;
    EXPECT_EQ(refreshed, c.refreshed) << c.name;
    ASSERT_EQ(outcome.files.size(), c.filesReached) << c.name;
    if (c.cancelAtPass == 4) {
      EXPECT_TRUE(outcome.files.back().cancelled);
    }
    if (c.cancelAtPass != 0) {
      // eventPasses equals the cancelling pass, so no further pass runs once a report ends the
      // load.
      EXPECT_EQ(window.eventPasses, c.cancelAtPass) << c.name << ": no pass after the one that ended the load";
    }
  }
}

TEST_F(BatchFilesTest, OpeningTheSameFileTwiceAppendsItsRecordsTwice) {
  const std::string file = Write("a.kss", test::Kiss(test::SensorFrame()));
  Run({file});
  Run({file});
  EXPECT_EQ(state.SensorCount, 2);
  // Each run passes once before its single file, and the second run appends rather than replacing
  // the first run's record.
  EXPECT_EQ(window.eventPasses, 2);  // before each file
}

}  // namespace
}  // namespace kestavon
