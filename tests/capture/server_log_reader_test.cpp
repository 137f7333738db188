/*
 * Tests the server log reader. Each line is a 19-character receive stamp, one separator and
 * hexadecimal text; its bytes land in FrameBuf from position 2, and FrameLen counts one past them.
 * Single lines go through DecodeServerLogLine on the fixture's shared state and context. Whole
 * texts go through ReadServerLogText, which decodes only lines ended by a line feed and gives the
 * window a progress report before each line. ServerLogStreamReader fed in pieces, and
 * ReadServerLog reading file blocks, must reach the same state as the whole text. HexToLong and
 * HexGroupValue are checked against each other.
 */
#include "capture/server_log_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/hex_digits.h"
#include "capture/regular_file.h"
#include "support/frames.h"
#include "support/load_fixture.h"
#include "support/reference_conversions.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

using test::Bytes;
using test::HexToLong;

const std::string kStamp = "2016-04-03 14:05:10";

class ServerLogTest : public test::LoadFixture {
 protected:
  void Line(const std::string& line) { DecodeServerLogLine(line, ctx); }
};

TEST_F(ServerLogTest, SensorLineMakesARecordWithItsReceiveTime) {
  state.FrameBuf[1] = 0x77;
  Bytes frame = test::SensorFrame();
  test::PutLE(frame, 42, 400);
  const std::string line = test::LogLine(kStamp, frame);
  // The 20 characters of stamp and separator are followed by 232 hex digits, which make 116 bytes.
  // FrameLen 117 counts them plus the command byte at FrameBuf[1], which the line leaves as it
  // was.
  ASSERT_EQ(line.size(), 20u + 232u);
  Line(line);
  EXPECT_EQ(state.FrameLen, 117);
  ASSERT_EQ(state.SensorCount, 1);
  EXPECT_EQ(state.SensorRecs.at(1).RxTime, kStamp);
  // Bytes 42 and 43 hold raw 400, and 400 / 16 gives 25.0.
  EXPECT_EQ(state.SensorRecs.at(1).Values[9], 25.0);
  EXPECT_EQ(state.FrameBuf[1], 0x77);  // the command byte is not in the log

  // Keeping the "\r" makes 233 characters of hex text, so FrameLen becomes 118. That is no sensor
  // length, and no second record is made, but RxStamp is still taken from the line.
  Line(line + "\r");  // a carriage return stays part of the line
  EXPECT_EQ(state.FrameLen, 118);
  EXPECT_EQ(state.SensorCount, 1);
  EXPECT_EQ(state.RxStamp, kStamp);
}

TEST_F(ServerLogTest, HexTextIsUnescapedAtByteBoundariesOnly) {
  const std::string head = kStamp + " ";
  struct Case {
    const char* hex;
    int frameLen;
    Bytes bytes;  // FrameBuf(2) on
  };
  // An escape is a DB group followed by a DD or DC group, read as DB or C0. "1DBDD5" splits into
  // 1D, BD, D5, so the DB that spans two groups stays as it is. "DBDB" keeps both bytes because
  // its second group is no escape. A non-hex digit ends a group's value, so "0G" is 0x00. In each
  // case FrameLen is one more than the number of stored bytes.
  const std::vector<Case> cases = {
      {"1DBDD5", 4, {0x1D, 0xBD, 0xD5}},
      {"DBDDDC", 3, {0xDB, 0xDC}},
      {"DBDC0A", 3, {0xC0, 0x0A}},
      {"dbdd", 3, {0xDB, 0xDD}},
      {"DBDB", 3, {0xDB, 0xDB}},
      {"0G1Z", 3, {0x00, 0x01}},
      {"", 1, {}},
  };
  for (const Case& c : cases) {
    Line(head + c.hex);
    EXPECT_EQ(state.FrameLen, c.frameLen) << c.hex;
    EXPECT_EQ(Buf(2, c.frameLen), c.bytes) << c.hex;
  }
}

TEST_F(ServerLogTest, FrameLengthOfOddHexTextsRoundsHalvesToEven) {
  // L = 231: FrameLen 116, the lone last digit is not stored.
  // L = 233: FrameLen 118, the lone last digit is the last byte.
  const std::string hex230(230, '1');
  // 0xEE marks FrameBuf[117], so the check below shows the lone "A" was not written there.
  state.FrameBuf[117] = 0xEE;
  Line(kStamp + " " + hex230 + "A");
  EXPECT_EQ(state.FrameLen, 116);
  EXPECT_EQ(state.FrameBuf[116], 0x11);
  EXPECT_EQ(state.FrameBuf[117], 0xEE);
  Line(kStamp + " " + hex230 + "22" + "B");
  EXPECT_EQ(state.FrameLen, 118);
  EXPECT_EQ(state.FrameBuf[117], 0x22);
  EXPECT_EQ(state.FrameBuf[118], 0x0B);
}

TEST_F(ServerLogTest, ShortAndLongLines) {
  // An empty line sets RxStamp empty and FrameLen 1, and a 10-character line becomes the whole
  // stamp.
  Line("");
  EXPECT_EQ(state.RxStamp, "");
  EXPECT_EQ(state.FrameLen, 1);
  Line("2016-04-03");
  EXPECT_EQ(state.RxStamp, "2016-04-03");
  EXPECT_EQ(state.FrameLen, 1);
  Line(kStamp + "X");  // 20 characters: no hexadecimal text
  EXPECT_EQ(state.FrameLen, 1);

  std::string hex1024;
  // This makes 512 groups, the last two AB and CD. Group i goes to FrameBuf[i + 2], so AB lands at
  // 512; CD would go to 513 and is not stored, though FrameLen still counts it.
  for (int i = 0; i < 512; ++i) hex1024 += (i == 510 ? "AB" : i == 511 ? "CD" : "00");
  Line(kStamp + " " + hex1024);
  EXPECT_EQ(state.FrameLen, 513);
  EXPECT_EQ(state.FrameBuf[512], 0xAB);  // the 512th byte (0xCD) has no place

  // 200000 digits would give FrameLen 100001, more than the int16_t FrameLen holds, and it stops
  // at 32767.
  Line(kStamp + " " + std::string(200000, '1'));
  EXPECT_EQ(state.FrameLen, 32767);
  EXPECT_EQ(state.SensorCount, 0);
}

TEST_F(ServerLogTest, OnlyLinesEndedByALineFeedAreRead) {
  const std::string sensor = test::LogLine(kStamp, test::SensorFrame());
  struct Case {
    std::string text;
    int records;
    std::vector<long long> counters;
  };
  // Each line, blank ones included, gets a progress report numbered from 0 before it is read. Text
  // after the last line feed gets neither a report nor a decode.
  const std::vector<Case> cases = {
      {sensor + "\n" + sensor + "\n", 2, {0, 1}},
      {sensor + "\n" + sensor, 1, {0}},
      {sensor, 0, {}},
      {"\n\n" + sensor + "\n", 1, {0, 1, 2}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    // State and window are reset for each case so records and counters do not carry over.
    state = TelemetryState{};
    window = test::RecordingLoad{};
    ReadServerLogText(c.text, ctx, window.Report());
    EXPECT_EQ(state.SensorCount, c.records);
    EXPECT_EQ(window.lineCounters, c.counters);
    EXPECT_EQ(window.eventPasses, static_cast<int>(c.counters.size()));
  }
}

TEST_F(ServerLogTest, AProgressReportThatEndsTheLoadComesBeforeItsLine) {
  const std::string sensor = test::LogLine(kStamp, test::SensorFrame()) + "\n";
  // The third report cancels the load before its line is decoded, so only two of the four lines
  // make records and the result says cancelled.
  window.cancelAtPass = 3;
  EXPECT_TRUE(ReadServerLogText(sensor + sensor + sensor + sensor, ctx, window.Report()).cancelled);
  EXPECT_EQ(state.SensorCount, 2);
  EXPECT_EQ(window.eventPasses, 3);
  EXPECT_EQ(window.lineCounters, (std::vector<long long>{0, 1, 2}));
}

// Frames are counted by length whether or not they make a record. The power frame counts though
// the full list refuses it, and the unset-clock sensor frame counts and is still stored. The
// "\r\n" line (FrameLen 118) and the blank line (FrameLen 1) count as other.
TEST_F(ServerLogTest, EveryLineCountsOnceByItsFrameLength) {
  Bytes badClock = test::SensorFrame({16, 0, 0, 0, 0, 0});
  const std::string text = test::LogLine(kStamp, test::SensorFrame()) + "\n" +      // sensor
                           test::LogLine(kStamp, badClock) + "\n" +                  // sensor, unset clock
                           test::LogLine(kStamp, test::PowerFrame()) + "\n" +        // power, list full
                           test::LogLine(kStamp, test::BeaconFrame("B")) + "\n" +    // beacon
                           test::LogLine(kStamp, test::SensorFrame()) + "\r\n" +    // FrameLen 118: other
                           "\n" +                                                    // FrameLen 1: other
                           test::LogLine(kStamp, test::SensorFrame());                // no line feed: no line
  state.PowerCount = kRecordCapacity;
  const FileSummary counts = ReadServerLogText(text, ctx);
  EXPECT_EQ(counts.frames, (FrameCounts{.timestamp = 0, .beacon = 1, .sensor = 2, .power = 1, .other = 2}));
  EXPECT_EQ(counts.notStoredSensor, 0);
  EXPECT_EQ(counts.notStoredPower, 1);
  EXPECT_EQ(counts.unsetClock, 1);
  EXPECT_EQ(state.SensorCount, 2);
  EXPECT_FALSE(counts.cancelled);
}

// A log as one piece and in pieces of every size must end in the same state.
TEST_F(ServerLogTest, SplittingTheTextAnywhereGivesTheSameState) {
  Bytes sensor = test::SensorFrame();
  test::PutLE(sensor, 24, static_cast<int16_t>(0xDBC0));  // escaped groups in the text
  std::string longHex;
  // 600 escape pairs (1200 digits) and a trailing lone DB group make a line longer than any piece
  // size, so escapes fall across piece edges.
  for (int i = 0; i < 600; ++i) longHex += "DBDC";
  const std::string text = "\n" + test::LogLine(kStamp, sensor) + "\n" +
                           test::LogLine("2016-04-03 14:05:11", test::PowerFrame()) + "\r\n" +
                           kStamp + " 1DBDD5A\n" + "short\n" + kStamp + " " + longHex + "DB\n" +
                           test::LogLine("2016-04-03 14:05:12", test::BeaconFrame("BEACON")) + "\n" +
                           "2016-04-03 14:05:13 DBDC0A";  // no line feed: no line
  const FileSummary whole = ReadServerLogText(text, ctx);
  const TelemetryState expected = state;
  ASSERT_EQ(whole.frames, (FrameCounts{.beacon = 1, .sensor = 1, .other = 5}));
  // Size 1 cuts between every two characters. Sizes 19 to 21 sit around the 20 characters of stamp
  // and separator.
  for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{19}, size_t{20}, size_t{21}, size_t{64}}) {
    state = TelemetryState{};
    // Each chunk size gets a fresh reader, so its counts cover only this pass.
    ServerLogStreamReader reader(ctx);
    for (size_t at = 0; at < text.size(); at += chunk) reader.Feed(std::string_view(text).substr(at, chunk));
    EXPECT_EQ(reader.Counts().frames, whole.frames) << chunk;
    EXPECT_EQ(state.FrameBuf, expected.FrameBuf) << chunk;
    EXPECT_EQ(state.FrameLen, expected.FrameLen) << chunk;
    EXPECT_EQ(state.RxStamp, expected.RxStamp) << chunk;
    EXPECT_EQ(state.BeaconText, expected.BeaconText) << chunk;
    ASSERT_EQ(state.SensorCount, 1) << chunk;
    EXPECT_EQ(state.SensorRecs.at(1).Values, expected.SensorRecs.at(1).Values) << chunk;
    // Only the first sensor line was stored, so record 1 carries its stamp.
    EXPECT_EQ(state.SensorRecs.at(1).RxTime, kStamp) << chunk;
  }
}

TEST_F(ServerLogTest, UnreadableFileGivesNoLines) {
  const FileSummary missing = ReadServerLog("/nonexistent/day1.log", ctx);
  EXPECT_FALSE(missing.read);
  EXPECT_EQ(missing.error, std::errc::no_such_file_or_directory);
  const FileSummary folder = ReadServerLog(std::filesystem::temp_directory_path().string(), ctx);
  EXPECT_FALSE(folder.read);
  EXPECT_EQ(folder.error, InputError::NotRegularFile);
  // No line was read at all: FrameLen stays 0, unlike the 1 that an empty line sets.
  EXPECT_TRUE(window.lineCounters.empty());
  EXPECT_EQ(state.FrameLen, 0);
}

TEST_F(ServerLogTest, ReadsAFileFromDisk) {
  const auto folder = test::MakeTempFolder("kestavon-log-");
  const auto path = folder / "day.log";
  std::ofstream(path, std::ios::binary) << test::LogLine(kStamp, test::PowerFrame()) << "\n"
                                        << test::LogLine(kStamp, test::BeaconFrame("KESTAVON-1 BEACON TEXT")) << "\n";
  const FileSummary summary = ReadServerLog(path.string(), ctx);
  // The folder is removed before the checks; the summary already holds what was read.
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(summary.read);
  EXPECT_EQ(summary.path, path.string());
  EXPECT_EQ(summary.kind, CaptureKind::ServerLog);
  EXPECT_EQ(summary.frames, (FrameCounts{.beacon = 1, .power = 1}));
  EXPECT_EQ(state.PowerCount, 1);
  EXPECT_EQ(state.BeaconText, "KESTAVON-1 BEACON TEXT");
}

TEST_F(ServerLogTest, AFileIsReadInBlocksAsIfWhole) {
  // Lines across block boundaries, and one longer than two blocks, which gets
  // progress reports of its own while it is read.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += test::LogLine(kStamp, test::SensorFrame({16, 4, 3, 14, 5, static_cast<uint8_t>(i % 60)})) + "\n";
  // A run of 'A' digits over two blocks long gives a frame length no decoder uses, counted as
  // other. It earns extra progress reports while being read, so eventPasses exceeds the 2002
  // lines.
  text += kStamp + " " + std::string(2 * kReadBlockSize + 1001, 'A') + "\n";
  text += test::LogLine("2016-04-03 14:05:11", test::PowerFrame()) + "\n";
  const auto folder = test::MakeTempFolder("kestavon-blocks-");
  const auto path = folder / "blocks.log";
  std::ofstream(path, std::ios::binary) << text;
  const FileSummary fromFile = ReadServerLog(path.string(), ctx, window.Report());
  std::filesystem::remove_all(folder);
  const TelemetryState fileState = state;
  const long long lines = 2002;
  EXPECT_GT(window.eventPasses, lines);
  EXPECT_EQ(static_cast<long long>(window.lineCounters.size()), lines);

  state = TelemetryState{};
  // The same text decoded whole must give the counts and state the block reads gave.
  const FileSummary fromText = ReadServerLogText(text, ctx);
  EXPECT_EQ(fromFile.frames, fromText.frames);
  EXPECT_EQ(fromFile.frames, (FrameCounts{.sensor = 2000, .power = 1, .other = 1}));
  EXPECT_EQ(fileState.FrameBuf, state.FrameBuf);
  EXPECT_EQ(fileState.SensorCount, state.SensorCount);
  EXPECT_EQ(fileState.SensorRecs.at(1999).ObcTime, state.SensorRecs.at(1999).ObcTime);
  EXPECT_EQ(fileState.PowerRecs.at(1).RxTime, "2016-04-03 14:05:11");
}

// "0x" and "&H" prefixes are skipped in either case, and reading stops at the first non-hex digit.
// Eight digits wrap into int32_t, so FFFFFFFF gives -1.
TEST(HexToLongTest, PrefixesDigitsAndStops) {
  struct Case {
    const char* text;
    int32_t value;
  };
  for (const Case& c : {Case{"0x1F", 31}, Case{"&H1F", 31}, Case{"1F", 31}, Case{"1f", 31}, Case{"0X1f", 31},
                        Case{"&h1F", 31}, Case{"", 0}, Case{"G1", 0}, Case{"1G", 1}, Case{"0x", 0},
                        Case{"FFFFFFFF", -1}, Case{"7FFFFFFF", INT32_MAX}}) {
    EXPECT_EQ(HexToLong(c.text), c.value) << c.text;
  }
}

// HexGroupValue of one character, and of every one of the 65536 two-character groups, must equal
// HexToLong of the same text, including "0x", which gives 0.
TEST(HexToLongTest, ByteGroupsAgreeWithTheGeneralConversion) {
  for (int a = 0; a < 256; ++a) {
    const char first = static_cast<char>(a);
    EXPECT_EQ(HexGroupValue(first, '\0', false), HexToLong(std::string(1, first)));
    for (int b = 0; b < 256; ++b) {
      const char second = static_cast<char>(b);
      const char group[2] = {first, second};
      ASSERT_EQ(HexGroupValue(first, second, true), HexToLong(std::string_view(group, 2)))
          << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace kestavon
