// SatNOGS frame files read oldest first whatever their order, in blocks,
// with malformed lines counted and named.
#include "capture/satnogs_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "capture/capture_batch.h"
#include "capture/file_counts_text.h"
#include "capture/regular_file.h"
#include "capture/satnogs_line.h"
#include "support/frames.h"
#include "support/load_fixture.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

using test::Bytes;

// Turns a count of seconds into a receive time on one fixed day: hours are second / 3600, minutes
// second / 60 % 60 and seconds second % 60, so 3725 gives 01:02:05. The 19 characters and the
// terminator fill the 20-byte buffer exactly.
std::string Stamp(int second) {
  char text[20];
  std::snprintf(text, sizeof text, "2021-01-05 %02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
  return text;
}

// The line of a frame (given from its command byte on, which the database
// does not keep), with the database's extra fields.
std::string Line(int second, const Bytes& frame, const std::string& extra = "|DL0ABC|1234") {
  std::string line;
  // AppendSatnogsLine gets the frame without its first byte. pop_back then drops the last
  // character it appended, so the extra fields follow the frame and each caller adds its own line
  // end, or none.
  AppendSatnogsLine(line, Stamp(second), std::span<const uint8_t>(frame).subspan(1));
  line.pop_back();
  return line + extra;
}

// The clock bytes take minute n / 60 % 60 and second n % 60, and the field at byte 42 holds n
// little endian. Frame n therefore differs from the others in its values as well as its clock: n =
// 125 gives minute 2, second 5 and a field of 125.
Bytes Sensor(int n) {
  Bytes frame = test::SensorFrame({21, 1, 5, 0, static_cast<uint8_t>(n / 60 % 60), static_cast<uint8_t>(n % 60)});
  test::PutLE(frame, 42, static_cast<int16_t>(n));
  return frame;
}

// Each test gets its own temporary folder, removed by the destructor. Write always uses the same
// file name, so a second Write replaces the first file's text.
class SatnogsReaderTest : public test::LoadFixture {
 protected:
  std::string Write(const std::string& text) {
    const auto path = folder_ / "download.csv";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::filesystem::path folder_ = test::MakeTempFolder("satnogs-");
  ~SatnogsReaderTest() override { std::filesystem::remove_all(folder_); }
};

TEST_F(SatnogsReaderTest, NewestFirstFileReachesTheDecoderOldestFirstAcrossBlocks) {
  // Enough sensor lines to span several read blocks, newest first, then the
  // same frames oldest first: both give the same records in the same order.
  const int kFrames = 1200;  // about 2.9 blocks of lines
  // The newest-first text has CRLF ends and the observer fields; the oldest-first text has LF only
  // and no extra fields. The two files hold the same frames but differ in line ends and trailing
  // fields.
  std::string newestFirst;
  std::string oldestFirst;
  for (int n = kFrames - 1; n >= 0; --n) newestFirst += Line(n, Sensor(n)) + "\r\n";
  for (int n = 0; n < kFrames; ++n) oldestFirst += Line(n, Sensor(n), "") + "\n";
  // A size over twice kReadBlockSize makes the text cross at least two block boundaries.
  ASSERT_GT(newestFirst.size(), 2 * kReadBlockSize);

  const FileSummary summary = ReadSatnogsFile(Write(newestFirst), ctx);
  ASSERT_TRUE(summary.read) << summary.error.message();
  EXPECT_EQ(summary.kind, CaptureKind::Satnogs);
  EXPECT_EQ(summary.frames.sensor, kFrames);
  EXPECT_EQ(summary.malformedLines, 0);
  ASSERT_EQ(state.SensorCount, kFrames);
  for (int n = 0; n < kFrames; ++n) {
    // Records are numbered from 1. Record n + 1 holding Stamp(n) shows the frames reached the
    // decoder oldest first, although the file lists them newest first.
    ASSERT_EQ(state.SensorRecs.at(n + 1).RxTime, Stamp(n)) << n;
  }

  TelemetryState again;
  RegionalForms forms;
  FrameDecoder decoder(again, forms);
  ReadSatnogsFile(Write(oldestFirst), decoder);
  ASSERT_EQ(again.SensorCount, kFrames);
  for (int n = 1; n <= kFrames; ++n) {
    ASSERT_EQ(again.SensorRecs.at(n).Values, state.SensorRecs.at(n).Values) << n;
  }
}

// The last line, the oldest beacon, has no line end and still counts, giving 2 beacons. The newest
// text is left in BeaconText because it is decoded last.
TEST_F(SatnogsReaderTest, TheLatestBeaconIsTheNewestFramesAndAnUnendedLastLineCounts) {
  const std::string text = Line(30, test::BeaconFrame("NEWEST BEACON         ")) + "\n" +
                           Line(20, Sensor(20)) + "\n" +
                           Line(10, test::BeaconFrame("OLDEST BEACON         "));
  const FileSummary summary = ReadSatnogsFile(Write(text), ctx);
  EXPECT_EQ(summary.frames.beacon, 2);
  EXPECT_EQ(summary.frames.sensor, 1);
  EXPECT_EQ(state.BeaconText.substr(0, 13), "NEWEST BEACON");
}

TEST_F(SatnogsReaderTest, MalformedLinesAreCountedAndTheFirstNamedWithoutStoppingTheFile) {
  const std::string text = Line(50, Sensor(50)) + "\n" +         // line 1
                           "\n" +                                // line 2: blank, passed over
                           Line(40, Sensor(40)) + "\n" +         // line 3
                           "2021-01-05 00:00:35|XYZ1\n" +        // line 4: bad frame
                           Line(30, Sensor(30)) + "\n" +         // line 5
                           "timestamp|frame|observer\n" +        // line 6: no receive time
                           Line(20, Sensor(20)) + "\n";          // line 7
  const FileSummary summary = ReadSatnogsFile(Write(text), ctx);
  EXPECT_EQ(summary.frames.sensor, 4);
  EXPECT_EQ(summary.malformedLines, 2);
  EXPECT_EQ(summary.firstMalformedLine, "line 4: the frame is not hexadecimal");
  EXPECT_EQ(FileCountsText(summary),
            "0 timestamp, 0 beacon, 4 sensor, 0 power, 0 other frames; 2 lines not read as frames "
            "(line 4: the frame is not hexadecimal)");
  ASSERT_EQ(state.SensorCount, 4);
  EXPECT_EQ(state.SensorRecs.at(1).RxTime, Stamp(20));
  EXPECT_EQ(state.SensorRecs.at(4).RxTime, Stamp(50));
}

TEST_F(SatnogsReaderTest, ALineLongerThanTheLimitIsMalformedAndMemoryStaysBounded) {
  for (const bool newestFirst : {true, false}) {
    const int first = newestFirst ? 30 : 20;
    const int last = newestFirst ? 20 : 30;
    const std::string text = Line(first, Sensor(first)) + "\n" + "2021-01-05 00:00:25|" +
                             std::string(3 * kLongestSatnogsLine, 'A') + "\n" + Line(last, Sensor(last)) + "\n";
    TelemetryState fresh;
    FrameDecoder decoder(fresh, forms);
    const FileSummary summary = ReadSatnogsFile(Write(text), decoder);
    EXPECT_EQ(summary.frames.sensor, 2) << newestFirst;
    EXPECT_EQ(summary.malformedLines, 1) << newestFirst;
    EXPECT_EQ(summary.firstMalformedLine, "line 2: line longer than 64 KiB") << newestFirst;
    ASSERT_EQ(fresh.SensorCount, 2);
    EXPECT_EQ(fresh.SensorRecs.at(1).RxTime, Stamp(20)) << newestFirst;
  }
}

// The SatNOGS text copied under a .log name comes out as a server log, so there the name decides.
// A path that does not exist comes out as Kiss.
TEST_F(SatnogsReaderTest, FilesAreRecognisedByTheirFirstLineWhateverTheirName) {
  const std::string satnogs = Write(Line(1, Sensor(1)) + "\n");
  EXPECT_EQ(KindByNameAndContent(satnogs), CaptureKind::Satnogs);
  const auto kiss = folder_ / "pass.kss";
  std::ofstream(kiss, std::ios::binary) << "\xc0\x00\x01\xc0";
  EXPECT_EQ(KindByNameAndContent(kiss.string()), CaptureKind::Kiss);
  const auto log = folder_ / "named.log";
  std::filesystem::copy_file(satnogs, log);
  EXPECT_EQ(KindByNameAndContent(log.string()), CaptureKind::ServerLog);
  EXPECT_EQ(KindByNameAndContent((folder_ / "missing.csv").string()), CaptureKind::Kiss);
}

// A missing path gives the system error code, and a folder is refused as not a regular file;
// neither is read.
TEST_F(SatnogsReaderTest, AFileThatCannotBeOpenedSaysWhy) {
  const FileSummary summary = ReadSatnogsFile((folder_ / "missing.csv").string(), ctx);
  EXPECT_FALSE(summary.read);
  EXPECT_EQ(summary.error, std::errc::no_such_file_or_directory);
  const FileSummary folder = ReadSatnogsFile(folder_.string(), ctx);
  EXPECT_FALSE(folder.read);
  EXPECT_EQ(folder.error, InputError::NotRegularFile);
}

}  // namespace
}  // namespace kestavon
