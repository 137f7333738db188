/*
 * Checks the semicolon-separated CSV export. Each row joins sensor record i and power record i,
 * and there are as many rows as the larger of the two counts, capped at kRecordCapacity. Values
 * are printed with two decimals in the regional decimal mark, after a header of the captions.
 * WriteCsvFile writes CRLF lines to a .csv beside the input, reports failures as status text, and
 * refuses to overwrite any listed input.
 */
#include "reports/csv_export.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "test_files.h"

namespace kestavon {
namespace {

// The default forms write a decimal point. kComma writes a decimal comma.
const RegionalForms kPoint;  // decimal point
const RegionalForms kComma("%d.%m.%Y", "%H:%M:%S", ',');

std::string Header() {
  return "Gyro X;Gyro Y;Gyro Z;Magn X;Magn Y;Magn Z;Accel X;Accel Y;Accel Z;CPU Temp;FGPA Temp;"
         "Abacus Curr;Abacus Volt;Panel X Volt;+X Curr;-X Curr;Panel Y Volt;+Y Curr;-Y Curr;"
         "Bat Bus Curr;5V Curr ;Bat Curr;Bat Volt;Bat Temp;";
}

// Each "0.00;" is 5 bytes, which the offsets in the comma test rely on.
std::string Zeros(int fields) {
  std::string text;
  for (int i = 0; i < fields; ++i) text += "0.00;";
  return text;
}

TEST(CsvExportTest, HeaderHoldsTheCaptionsEachFollowedBySemicolon) {
  TelemetryState state;
  const std::vector<std::string> lines = CsvLines(TableCaptions(), state, kPoint);
  ASSERT_EQ(lines.size(), 1u);  // nothing decoded: the header alone
  EXPECT_EQ(lines[0], Header());
}

TEST(CsvExportTest, RowsCombineRecordIOfBothListsUpToTheLargerCount) {
  TelemetryState state;
  state.SensorCount = 3;
  state.SensorRecs.slot(1).Values[0] = -3.5;
  state.SensorRecs.slot(3).Values[10] = 1234.5;
  state.PowerCount = 1;
  state.PowerRecs.slot(1).Values[0] = 3.14159;
  state.PowerRecs.slot(1).Values[12] = 0.004;

  const std::vector<std::string> lines = CsvLines(TableCaptions(), state, kPoint);
  ASSERT_EQ(lines.size(), 4u);
  // A row holds 11 sensor fields then 13 power fields. Power value 0 lands at field 11. Power
  // value 12 (0.004) rounds to 0.00 in the last field, and 3.14159 prints as 3.14.
  EXPECT_EQ(lines[1], "-3.50;" + Zeros(10) + "3.14;" + Zeros(11) + "0.00;");
  // rows past the power list's count read its unwritten positions as 0.00
  EXPECT_EQ(lines[2], Zeros(24));
  EXPECT_EQ(lines[3], Zeros(10) + "1234.50;" + Zeros(13));
}

TEST(CsvExportTest, PowerListLongerThanSensorListSetsTheRowCount) {
  TelemetryState state;
  state.SensorCount = 1;
  state.PowerCount = 3;
  state.PowerRecs.slot(3).Values[5] = 1.5;
  const std::vector<std::string> lines = CsvLines(TableCaptions(), state, kComma);
  ASSERT_EQ(lines.size(), 4u);
  std::string zeros = Zeros(24);
  std::replace(zeros.begin(), zeros.end(), '.', ',');
  EXPECT_EQ(lines[1], zeros);
  // Power value 5 is field 11 + 5 = 16. The row is the first 16 zero fields, then "1,50;", then
  // the zeros from field 17 on.
  EXPECT_EQ(lines[3], zeros.substr(0, 16 * 5) + "1,50;" + zeros.substr(17 * 5));
}

TEST(CsvExportTest, RowsStopAtTheListCapacity) {
  TelemetryState state;
  state.PowerCount = kRecordCapacity + 5;
  EXPECT_EQ(CsvRowCount(state), kRecordCapacity);
}

TEST(CsvExportTest, WritesCrlfLinesNextToTheInput) {
  testing::TempFolder folder;
  TelemetryState state;
  state.SensorCount = 1;
  state.SensorRecs.slot(1).Values[3] = 2.0;
  ChannelCaptions captions = TableCaptions();
  // The caption bytes are written out as they are.
  captions[0] = "Gyro \xB0";  // captions come from the window, Windows-1252 bytes

  // The .kss extension becomes .csv and the dotted folder name is kept. The first attempt fails
  // because that folder does not exist yet.
  const OutputResult result = WriteCsvFile(folder.File("sat.data.d/pass1.kss"), {}, captions, state,
                                           kPoint);
  EXPECT_EQ(result.outcome, OutputOutcome::NotWritten);  // that folder does not exist
  EXPECT_EQ(result.StatusText(), folder.File("sat.data.d/pass1.csv") + " could not be written: No such file or directory");

  std::filesystem::create_directory(folder.File("sat.data.d"));
  const OutputResult written = WriteCsvFile(folder.File("sat.data.d/pass1.kss"), {}, captions, state,
                                            kPoint);
  ASSERT_EQ(written.outcome, OutputOutcome::Written);
  EXPECT_EQ(written.StatusText(), folder.File("sat.data.d/pass1.csv") + " has been written");
  // The first caption is replaced, so the header's first 6 bytes, "Gyro X", are cut.
  EXPECT_EQ(testing::ReadBytes(folder.File("sat.data.d/pass1.csv")),
            "Gyro \xB0" + Header().substr(6) + "\r\n" + Zeros(3) + "2.00;" + Zeros(20) + "\r\n");
}

TEST(CsvExportTest, RefusesToOverwriteACaptureNamedLikeTheCsvFile) {
  testing::TempFolder folder;
  const std::string input = folder.File("x.csv");
  testing::WriteBytes(input, "capture bytes");
  TelemetryState state;
  // The target equals a listed input, so nothing is written and the capture keeps its bytes.
  const OutputResult result = WriteCsvFile(input, {input}, TableCaptions(), state, kPoint);
  EXPECT_EQ(result.outcome, OutputOutcome::IsInputFile);
  EXPECT_EQ(testing::ReadBytes(input), "capture bytes");
  EXPECT_EQ(WriteCsvFile("", {}, TableCaptions(), state, kPoint).StatusText(), "no input file");
}

}  // namespace
}  // namespace kestavon
