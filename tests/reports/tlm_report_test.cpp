/*
 * Tests the fixed-column TLM text report. PadRight pads single cells, and TlmReportLines lays a
 * 24-channel ChannelGrid out as 15 lines. WriteTlmReport turns the input file name into a .tlm
 * path and returns an OutputResult with an outcome and a status text. DisplayedGrid fills a grid
 * from one chosen record of the telemetry state. ClearedGrid gives the captions and units with
 * empty values; NumberedGrid fills in values so every column can be traced to its channel.
 */
#include "reports/tlm_report.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "test_files.h"
#include "support/case_names.h"

namespace kestavon {
namespace {

struct PadCase {
  const char* name;
  const char* source;
  // The width is signed; zero and negative widths leave the text as it is.
  int16_t width;
  const char* expected;
};

class PadRightTest : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadRightTest, FillsUpButNeverCuts) {
  EXPECT_EQ(PadRight(GetParam().source, GetParam().width), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PadRightTest,
                         ::testing::Values(PadCase{"shorter", "abc", 5, "abc  "}, PadCase{"empty", "", 4, "    "},
                                           PadCase{"exact", "abcd", 4, "abcd"},
                                           PadCase{"longer", "abcdef", 3, "abcdef"},
                                           PadCase{"width 0", "ab", 0, "ab"},
                                           PadCase{"negative width", "ab", -3, "ab"}),
                         test::CaseName());

// Every value field holds "<channel>.00" except the ones a test overrides.
ChannelGrid NumberedGrid() {
  ChannelGrid grid = ClearedGrid();
  // Channel 5, for example, gets "5.00", so a value found in a line shows which channel was placed
  // there.
  for (size_t i = 0; i < grid.size(); ++i) grid[i].value = std::to_string(i) + ".00";
  return grid;
}

TEST(TlmReportTest, HeadsWithTitleRuleAndEmptyLine) {
  const std::vector<std::string> lines = TlmReportLines(NumberedGrid());
  // The 15 lines are a title, a rule, an empty line and 12 lines holding two channels each.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "KESTAVON Telemetry Decoder");
  EXPECT_EQ(lines[1], std::string(54, '='));
  EXPECT_EQ(lines[2], "");
}

TEST(TlmReportTest, PairsChannelsInFixedColumns) {
  const std::vector<std::string> lines = TlmReportLines(NumberedGrid());
  ASSERT_EQ(lines.size(), 15u);
  for (size_t pair = 0; pair < 12; ++pair) {
    const std::string& line = lines[3 + pair];
    const ChannelCell left = ClearedGrid()[2 * pair];
    const ChannelCell right = ClearedGrid()[2 * pair + 1];
    SCOPED_TRACE(line);
    // The column widths are 32, 10 and 10, then the 4-character separator, then 32, 10 and 8:
    // 32+10+10+4+32+10+8 = 106.
    ASSERT_EQ(line.size(), 106u);
    EXPECT_EQ(line.substr(0, 32), PadRight(left.caption, 32));
    EXPECT_EQ(line.substr(32, 10), PadRight(std::to_string(2 * pair) + ".00", 10));
    EXPECT_EQ(line.substr(42, 10), PadRight(left.unit, 10));
    EXPECT_EQ(line.substr(52, 4), " |  ");
    EXPECT_EQ(line.substr(56, 32), PadRight(right.caption, 32));
    EXPECT_EQ(line.substr(88, 10), PadRight(std::to_string(2 * pair + 1) + ".00", 10));
    EXPECT_EQ(line.substr(98, 8), PadRight(right.unit, 8));
  }
  EXPECT_EQ(lines[3].substr(0, 32), "Gyro X" + std::string(26, ' '));
  // channel 20's caption keeps its own trailing blank before the padding
  EXPECT_EQ(lines[13].substr(0, 42), "5V Curr " + std::string(24, ' ') + "20.00     ");
  // The last line pairs channels 22 and 23. The right unit column is 8 wide, so "deg" is followed
  // by five blanks.
  EXPECT_EQ(lines[14], "Bat Volt                        22.00     V          |  "
                       "Bat Temp                        23.00     deg     ");
}

TEST(TlmReportTest, EmptyValueKeepsTheColumns) {
  const std::vector<std::string> lines = TlmReportLines(ClearedGrid());
  // Empty values still take their 10 blanks, so each unit stays in its own column.
  EXPECT_EQ(lines[3], "Gyro X" + std::string(26, ' ') + std::string(10, ' ') + "d/s       " +
                          " |  " + "Gyro Y" + std::string(26, ' ') + std::string(10, ' ') + "d/s     ");
}

TEST(TlmReportTest, LongTextIsWrittenWholeAndShiftsTheRest) {
  ChannelGrid grid = NumberedGrid();
  grid[2].value = "123456789012.34";  // 15 characters in a 10-character column
  const std::string line = TlmReportLines(grid)[4];
  // The value is 5 characters wider than its column, so the line grows from 106 to 111. The unit
  // moves from column 42 to 47 and the separator from 52 to 57.
  EXPECT_EQ(line.size(), 111u);
  EXPECT_EQ(line.substr(32, 15), "123456789012.34");
  EXPECT_EQ(line.substr(47, 10), "d/s       ");
  EXPECT_EQ(line.substr(57, 4), " |  ");
}

TEST(TlmReportTest, WritesCrlfLinesByteForByte) {
  testing::TempFolder folder;
  ChannelGrid grid = NumberedGrid();
  grid[0].unit = "\xB0/s";  // Windows-1252 degree sign stays one byte
  const std::string input = folder.File("pass1.kss");

  // The list holds the input names the report path is checked against; here it is just the input
  // itself.
  const OutputResult result = WriteTlmReport(input, {input}, grid);

  ASSERT_EQ(result.outcome, OutputOutcome::Written);
  EXPECT_EQ(result.path, folder.File("pass1.tlm"));
  EXPECT_EQ(result.StatusText(), folder.File("pass1.tlm") + " has been written");
  std::string expected;
  // Every line ends in CRLF, including the last one.
  for (const std::string& line : TlmReportLines(grid)) expected += line + "\r\n";
  EXPECT_EQ(testing::ReadBytes(result.path), expected);
  EXPECT_NE(expected.find("\xB0/s       "), std::string::npos);
}

TEST(TlmReportTest, WritingAgainReplacesTheFile) {
  testing::TempFolder folder;
  const std::string input = folder.File("pass1.kss");
  // The old file is longer than the report, so getting an exact match shows the file is cut to the
  // new length rather than partly overwritten.
  testing::WriteBytes(folder.File("pass1.tlm"), std::string(5000, 'x'));
  ASSERT_TRUE(WriteTlmReport(input, {input}, ClearedGrid()).ok());
  std::string expected;
  for (const std::string& line : TlmReportLines(ClearedGrid())) expected += line + "\r\n";
  EXPECT_EQ(testing::ReadBytes(folder.File("pass1.tlm")), expected);
}

TEST(TlmReportTest, NoInputFileWritesNothing) {
  const OutputResult result = WriteTlmReport("", {}, NumberedGrid());
  EXPECT_EQ(result.outcome, OutputOutcome::NoInputFile);
  EXPECT_EQ(result.StatusText(), "no input file");
}

TEST(TlmReportTest, MissingFolderIsReportedNotClaimedWritten) {
  testing::TempFolder folder;
  // The "missing" folder is never created, so the write fails. The status text carries the system
  // error message, and no file may appear.
  const std::string input = folder.File("missing/pass1.kss");
  const OutputResult result = WriteTlmReport(input, {input}, NumberedGrid());
  EXPECT_EQ(result.outcome, OutputOutcome::NotWritten);
  EXPECT_EQ(result.StatusText(), folder.File("missing/pass1.tlm") + " could not be written: No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(folder.File("missing/pass1.tlm")));
}

TEST(TlmReportTest, NeverOverwritesAnInputNamedLikeTheReport) {
  testing::TempFolder folder;
  // The input already ends in .tlm, so the report path equals the input path. The outcome is then
  // IsInputFile and the input's bytes stay unchanged.
  const std::string input = folder.File("pass1.tlm");
  testing::WriteBytes(input, "capture bytes");
  const OutputResult result = WriteTlmReport(input, {input}, NumberedGrid());
  EXPECT_EQ(result.outcome, OutputOutcome::IsInputFile);
  EXPECT_EQ(result.StatusText(), input + " is the input file and was not overwritten");
  EXPECT_EQ(testing::ReadBytes(input), "capture bytes");
}

TEST(TlmReportTest, DisplayedGridShowsRecordNOfBothLists) {
  TelemetryState state;
  state.SensorCount = 1;
  state.SensorRecs.slot(1).Values[0] = 3.14159;
  state.PowerCount = 2;
  state.PowerRecs.slot(2).Values[12] = -0.5;
  // Only the comma decimal separator matters in this test: values show two decimals with it, so
  // 3.14159 becomes "3,14".
  const RegionalForms comma("%d.%m.%Y", "%H:%M:%S", ',');

  const ChannelGrid grid = DisplayedGrid(state, comma, 2);
  EXPECT_EQ(grid[0].value, "0,00");  // record 2 of the sensor list was never written
  // Values[12] of power record 2 appears in channel 23, so the power list fills the grid after the
  // sensor channels.
  EXPECT_EQ(grid[23].value, "-0,50");
  EXPECT_EQ(DisplayedGrid(state, comma, 1)[0].value, "3,14");
  EXPECT_EQ(grid[20].caption, "5V Curr ");
  EXPECT_EQ(grid[12].unit, "V");
}

}  // namespace
}  // namespace kestavon
