// kestavon --csv / --tlm end to end: the built program reads generated
// captures and writes its files next to the last one.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "decode/telemetry_state.h"
#include "support/cli_folder_test.h"
#include "support/frames.h"

namespace {

namespace fs = std::filesystem;
namespace test = kestavon::test;

// Reads a whole output file back as one string so it can be compared byte for byte, \r\n included.
std::string ReadBytes(const fs::path& path) { return test::Slurp(path); }

std::string Text(const test::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Writes in binary mode and replaces any earlier content, so line ends and zero bytes of a capture
// reach the disk unchanged.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A sensor frame with a valid on-board clock, Gyro X = gyroRaw and Magn Z =
// magnRaw.
test::Bytes SensorFrame(int16_t gyroRaw, int16_t magnRaw) {
  test::Bytes frame = test::SensorFrame({16, 4, 3, 12, 30, 15});
  // Sensor fields go in little-endian at offsets into the unframed frame; the KISS wrapping is
  // added last, so these offsets do not count its bytes.
  test::PutLE(frame, 24, gyroRaw);
  test::PutLE(frame, 34, magnRaw);
  return test::Kiss(frame);
}

// A power frame: Abacus Curr = 0x4000, Abacus Volt = 0x1000, every other
// field 0.
test::Bytes PowerFrame() {
  test::Bytes frame = test::PowerFrame();
  // Power fields go in big-endian, unlike the sensor fields above.
  test::PutBE(frame, 23, 0x4000);
  test::PutBE(frame, 25, 0x1000);
  return test::Kiss(frame);
}

// The line a run without --jsonl prints for that capture, after its path.
const std::string kTwoSensorsOnePowerCounts =
    ": kiss, 1 timestamp, 0 beacon, 2 sensor, 1 power, 0 other frames\n";

// The frame order is timestamp, sensor, power, sensor, which gives the counts in
// kTwoSensorsOnePowerCounts: two sensor records against one power record.
std::string TwoSensorsOnePower() {
  return Text(test::Concat({test::Kiss(test::TimestampFrame("2016-04-03 12:30:15")), SensorFrame(1000, 1370),
                            PowerFrame(), SensorFrame(-200, 0)}));
}

using HeadlessExportTest = test::CliFolderTest;

// Lines 4 to 15 of the report after a load of TwoSensorsOnePower: record 1 of
// both lists.
const char* const kLoadedChannelLines[] = {
    "Gyro X                          8.75      d/s        |  Gyro Y                          0.00      d/s     ",
    "Gyro Z                          0.00      d/s        |  Magn X                          0.00      mG      ",
    "Magn Y                          0.00      mG         |  Magn Z                          1.00      mG      ",
    "Accel X                         0.00      deg        |  Accel Y                         0.00      deg     ",
    "Accel Z                         0.00      deg        |  CPU Temp                        0.00      C       ",
    "FGPA Temp                       0.00      C          |  Abacus Curr                     2500.00   mA      ",
    "Abacus Volt                     3300.00   V          |  Panel X Volt                    25.06     V       ",
    "+X Curr                         2146.46   mA         |  -X Curr                         2146.46   mA      ",
    "Panel Y Volt                    25.06     V          |  +Y Curr                         2146.46   mA      ",
    "-Y Curr                         2146.46   mA         |  Bat Bus Curr                    5366.16   mA      ",
    "5V Curr                         5366.16   mA         |  Bat Curr                        3180.86   mA      ",
    "Bat Volt                        10.36     V          |  Bat Temp                        110.70    deg     ",
};

// Builds the expected .tlm text: a title, a rule of 54 '=' signs, an empty line, then the channel
// lines, each ended by \r\n.
std::string Report(const std::vector<std::string>& channelLines) {
  std::string text = "KESTAVON Telemetry Decoder\r\n" + std::string(54, '=') + "\r\n\r\n";
  for (const std::string& line : channelLines) text += line + "\r\n";
  return text;
}

// The capture sits in a folder with a dot in its name and has two dots itself; the report must be
// sat.data/pass.1.tlm, so only the last extension is swapped.
TEST_F(HeadlessExportTest, TlmReportShowsRecordOneOfBothLists) {
  fs::create_directory(folder_ / "sat.data");
  const fs::path capture = folder_ / "sat.data" / "pass.1.kss";
  WriteBytes(capture, TwoSensorsOnePower());

  const test::CliResult run = Run({"--tlm", capture.string()});

  const fs::path report = folder_ / "sat.data" / "pass.1.tlm";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, capture.string() + kTwoSensorsOnePowerCounts + report.string() + " has been written\n");
  // Raw 1000 in Gyro X shows as 8.75 and raw 1370 in Magn Z as 1.00; power fields left at 0 still
  // show non-zero values such as 25.06, so those channels are not plain multiples of their raw
  // counts.
  EXPECT_EQ(ReadBytes(report),
            Report(std::vector<std::string>(std::begin(kLoadedChannelLines), std::end(kLoadedChannelLines))));
}

TEST_F(HeadlessExportTest, CsvHoldsEveryRecordIndexOfTheBatch) {
  WriteBytes(folder_ / "b.kss", Text(SensorFrame(8, 0)));
  WriteBytes(folder_ / "a.kss", TwoSensorsOnePower());

  const test::CliResult run = Run({"--csv", (folder_ / "b.kss").string(), (folder_ / "a.kss").string()});

  EXPECT_EQ(run.status, 0) << run.err;
  // a.kss is read first, so b.kss is the last file and names the output
  const fs::path csv = folder_ / "b.csv";
  EXPECT_EQ(run.err, (folder_ / "a.kss").string() + kTwoSensorsOnePowerCounts + (folder_ / "b.kss").string() +
                         ": kiss, 0 timestamp, 0 beacon, 1 sensor, 0 power, 0 other frames\n" +
                         csv.string() + " has been written\n");
  // Only one power record exists, so only the first row carries power values, and rows 2 and 3
  // pair the later sensor records with zeros. At 8.75 per 1000 raw counts, raw -200 gives -1.75
  // and raw 8 gives 0.07; the rows hold a.kss's two sensor records, then b.kss's one.
  const std::string power =
      "2500.00;3300.00;25.06;2146.46;2146.46;25.06;2146.46;2146.46;5366.16;5366.16;3180.86;10.36;110.70;";
  const std::string noPower =
      "0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;";
  EXPECT_EQ(ReadBytes(csv),
            "Gyro X;Gyro Y;Gyro Z;Magn X;Magn Y;Magn Z;Accel X;Accel Y;Accel Z;CPU Temp;FGPA Temp;"
            "Abacus Curr;Abacus Volt;Panel X Volt;+X Curr;-X Curr;Panel Y Volt;+Y Curr;-Y Curr;"
            "Bat Bus Curr;5V Curr ;Bat Curr;Bat Volt;Bat Temp;\r\n"
            "8.75;0.00;0.00;0.00;0.00;1.00;0.00;0.00;0.00;0.00;0.00;" + power + "\r\n" +
            "-1.75;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;" + noPower + "\r\n" +
            "0.07;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;" + noPower + "\r\n");
}

TEST_F(HeadlessExportTest, BothExportsCombineWithJsonLines) {
  const fs::path capture = folder_ / "pass1";
  WriteBytes(capture, TwoSensorsOnePower());

  // pass1 has no extension, so the outputs are named pass1.csv and pass1.tlm.
  const test::CliResult run = Run({"--kiss", "--jsonl", "-", "--csv", "--tlm", capture.string()});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"sensor_count\":2"), std::string::npos) << run.out;
  // With --jsonl the per-file count lines are left out of standard error; the counts go to
  // standard output as JSON instead, which is why sensor_count is looked for in run.out.
  EXPECT_EQ(run.err, (folder_ / "pass1.csv").string() + " has been written\n" +
                         (folder_ / "pass1.tlm").string() + " has been written\n");
  EXPECT_TRUE(fs::exists(folder_ / "pass1.csv"));
  // 30 characters are the 26-character title, \r\n and the start of the rule.
  EXPECT_EQ(ReadBytes(folder_ / "pass1.tlm").substr(0, 30), "KESTAVON Telemetry Decoder\r\n==");
}

TEST_F(HeadlessExportTest, FramesPastAFullListAreTold) {
  test::Bytes capture;
  // Two frames more than a list holds; the expected text gives the capacity as 10000, so 10002
  // frames arrive and 2 are dropped, yet the run still exits 0 and writes the CSV.
  for (int i = 0; i < kestavon::kRecordCapacity + 2; ++i) {
    const test::Bytes frame = SensorFrame(static_cast<int16_t>(i), 0);
    capture.insert(capture.end(), frame.begin(), frame.end());
  }
  WriteBytes(folder_ / "full.kss", Text(capture));

  const test::CliResult run = Run({"--csv", (folder_ / "full.kss").string()});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, (folder_ / "full.kss").string() +
                         ": kiss, 0 timestamp, 0 beacon, 10002 sensor, 0 power, 0 other frames; "
                         "not stored: 2 sensor, 0 power\n"
                         "2 sensor and 0 power frames were not stored: each record list holds 10000 records\n" +
                         (folder_ / "full.csv").string() + " has been written\n");
}

// A report of part of a batch would stand in for the whole: none is made.
TEST_F(HeadlessExportTest, UnopenedFileMakesNoReport) {
  // The missing input stops the batch, and the report named after it is not written at all; the
  // exit status is 1.
  const test::CliResult run = Run({"--tlm", (folder_ / "missing.kss").string()});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestavon: cannot open " + (folder_ / "missing.kss").string() +
                         ": No such file or directory; the batch stops here\n"
                         "kestavon: " + (folder_ / "missing.tlm").string() +
                         " was not written: a file of the batch could not be read\n");
  EXPECT_FALSE(fs::exists(folder_ / "missing.tlm"));
}

TEST_F(HeadlessExportTest, FilesThatCannotBeWrittenFailTheRun) {
  struct Case {
    const char* input;
    std::vector<std::string> options;
    const char* output;
    const char* message;
  };
  const Case cases[] = {
      // a capture named like its own CSV file is never overwritten
      {"x.csv", {"--kiss", "--csv"}, "x.csv", " is the input file and was not overwritten\n"},
      {"y.tlm", {"--kiss", "--tlm"}, "y.tlm", " is the input file and was not overwritten\n"},
      // a folder stands where the report should go
      {"z.kss", {"--tlm"}, "z.tlm", " could not be written: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const fs::path input = folder_ / c.input;
    WriteBytes(input, TwoSensorsOnePower());
    // Where the output name differs from the input, a folder takes that name so the write fails;
    // where they are equal, the input itself would be the output.
    if (std::string(c.output) != c.input) fs::create_directory(folder_ / c.output);

    std::vector<std::string> arguments = c.options;
    arguments.push_back(input.string());
    const test::CliResult run = Run(arguments);

    EXPECT_EQ(run.status, 1);
    // The count line still comes first: the capture was read, and only the write fails.
    EXPECT_EQ(run.err, input.string() + kTwoSensorsOnePowerCounts + "kestavon: " + (folder_ / c.output).string() +
                           c.message);
    // The input must keep its bytes in every case, the refused overwrite included.
    EXPECT_EQ(ReadBytes(input), TwoSensorsOnePower());
  }
}

}  // namespace
