// The lines a run without --jsonl prints on standard error about each file.
#include "app/headless_run.h"

#include <gtest/gtest.h>

namespace kestavon {
namespace {

TEST(HeadlessSummaryTest, OneLinePerFileWithItsCounts) {
  FileSummary kiss;
  kiss.path = "/caps/a.kss";
  // The five counts are, in order, timestamp, beacon, sensor, power and other frames; an
  // unsetClock above zero adds the note on records without on-board time.
  kiss.frames = {3, 1, 2, 1, 5};
  kiss.unsetClock = 1;
  EXPECT_EQ(FileSummaryLine(kiss),
            "/caps/a.kss: kiss, 3 timestamp, 1 beacon, 2 sensor, 1 power, 5 other frames; "
            "1 sensor records without on-board time");
  FileSummary log;
  log.path = "/caps/b.log";
  log.kind = CaptureKind::ServerLog;
  log.frames = {0, 0, 10004, 20001, 0};
  log.notStoredSensor = 4;
  log.notStoredPower = 10001;
  EXPECT_EQ(FileSummaryLine(log),
            "/caps/b.log: log, 0 timestamp, 0 beacon, 10004 sensor, 20001 power, 0 other frames; "
            "not stored: 4 sensor, 10001 power");

  EXPECT_EQ(NotStoredLine({kiss}), "");
  // NotStoredLine sums over files: the log counted twice gives 4+4 = 8 sensor and 10001+10001 =
  // 20002 power, and kiss adds nothing; with no dropped frames the line is empty.
  EXPECT_EQ(NotStoredLine({kiss, log, log}),
            "8 sensor and 20002 power frames were not stored: each record list holds 10000 records");
}

}  // namespace
}  // namespace kestavon
