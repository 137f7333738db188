/*
 * Runs the kestavon executable with --jsonl on captures written into a per-test temporary folder,
 * then parses what it printed, one JSON value per line. Each test builds its frames with the test
 * frame helpers and writes them through the fixture's Write overloads. It runs the program in that
 * folder through Run, then checks the record lines (list, index, times, values) and the final
 * summary line with its counts, beacon and per-file "files" array. The folder is created when the
 * fixture is constructed and removed in TearDown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>

#include "support/cli_runner.h"
#include "support/frames.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

using nlohmann::json;
using test::Bytes;
using test::Kiss;

class JsonlCliTest : public ::testing::Test {
 protected:
  // remove_all also takes subfolders a test made, such as the folder named b.kss.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Binary mode keeps NUL and high bytes as given. The temporary ofstream is closed at the end of
  // the statement, so the file is complete before Run starts the program.
  std::string Write(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    return Write(name, std::string(bytes.begin(), bytes.end()));
  }
  // The program runs with the test folder as its working directory, so relative names such as
  // "pass.kss" and "out.jsonl" resolve inside it.
  test::CliResult Run(const std::vector<std::string>& arguments) {
    return test::RunCli(KESTAVON_EXE, arguments, dir_);
  }
  // The summary line's counts and beacon; the per-file entries are checked
  // on their own.
  static json WithoutFiles(json summary) {
    // A summary without "files" is reported here instead of letting the comparison that follows
    // pass by accident.
    EXPECT_TRUE(summary.contains("files")) << summary;
    summary.erase("files");
    return summary;
  }
  static std::vector<json> Lines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    // Each newline-ended line must be one JSON value. json::parse throws on a blank or broken
    // line, so any stray text in the output fails the test.
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }

  std::filesystem::path dir_ = test::MakeTempFolder("kestavon-cli-");
};

// Four frames give three lines: the sensor record, the power record and the summary. The timestamp
// and beacon frames add no line of their own.
TEST_F(JsonlCliTest, WritesEveryRecordThenTheCounts) {
  Bytes sensor = test::SensorFrame({16, 4, 3, 14, 5, 9});
  test::PutLE(sensor, 30, -1);  // Magn X: -1/1370
  Bytes power = test::PowerFrame();
  test::PutBE(power, 25, 1234);
  // The length 19 keeps the trailing NUL, which a plain C-string constructor would cut off.
  const std::string stamp = std::string("2016-04-03 14:05:1\0", 19);  // a NUL in the stamp
  Write("pass.kss", test::Concat({Kiss(test::TimestampFrame(stamp)), Kiss(sensor), Kiss(power),
                                  Kiss(test::BeaconFrame("Kestavon-1 \x80 ok \"q\" \\!"))}));
  const test::CliResult result = Run({"--jsonl", "-", "pass.kss"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<json> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 3u);

  EXPECT_EQ(lines[0]["list"], "sensor");
  EXPECT_EQ(lines[0]["index"], 1);
  // rx_time is the timestamp frame's bytes as they were, NUL included.
  EXPECT_EQ(lines[0]["rx_time"], std::string("2016-04-03 14:05:1\0", 19));
  EXPECT_EQ(lines[0]["obc_time"], "2016-04-03 14:05:09");
  ASSERT_EQ(lines[0]["values"].size(), 24u);
  // Exact equality: the number as printed must read back to the very same double.
  EXPECT_EQ(lines[0]["values"][3].get<double>(), -1.0 / 1370);  // reads back to the same double
  EXPECT_NE(result.out.find("\\u0000"), std::string::npos);

  EXPECT_EQ(lines[1]["list"], "power");
  // 1234 * 3300 / 4096 is about 994.19, and it must come back exact.
  EXPECT_EQ(lines[1]["values"][1].get<double>(), 1234.0 * 3300 / 4096);
  EXPECT_EQ(lines[1]["values"][13].get<double>(), 0.0);

  // The 0x80 byte of the beacon comes out as U+20AC. The quote and the backslash pass through JSON
  // escaping and back unchanged.
  EXPECT_EQ(WithoutFiles(lines[2]), (json{{"sensor_count", 1}, {"power_count", 1},
                                          {"beacon", "Kestavon-1 \u20AC ok \"q\" \\!"}}));
}

// A large capture's record lines go out while the rest of it is read, once
// both lists are full: to a file and to standard output alike, every line
// comes once, in order, before the counts.
TEST_F(JsonlCliTest, RecordLinesWrittenDuringALargeCaptureComeInOrder) {
  std::string capture;
  const auto add = [&capture](const Bytes& frame) {
    const Bytes framed = Kiss(frame);
    capture.append(framed.begin(), framed.end());
  };
  // kRecordCapacity + 5 of each kind, so five sensor and five power records find their list full.
  // They are reported as not_stored.
  for (int n = 1; n <= kRecordCapacity + 5; ++n) {
    // n % 50 keeps the minutes within 10 to 59.
    add(test::TimestampFrame("2016-04-03 14:" + std::to_string(10 + n % 50) + ":00"));
    Bytes sensor = test::SensorFrame({16, 4, 3, 14, 5, static_cast<uint8_t>(n % 60)});
    // Writing n into Magn X makes sensor line n carry n / 1370, which proves the order.
    test::PutLE(sensor, 30, static_cast<int16_t>(n));
    add(sensor);
    Bytes power = test::PowerFrame();
    test::PutBE(power, 25, static_cast<int16_t>(n));
    add(power);
  }
  while (capture.size() < 12'000'000) add(Bytes(300, 0x42));  // frames of no kind, to be counted
  Write("large.kss", capture);

  const test::CliResult toFile = Run({"--jsonl", "out.jsonl", "large.kss"});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  const test::CliResult toStdout = Run({"--jsonl", "-", "large.kss"});
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  std::ifstream file(dir_ / "out.jsonl", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The file and standard output must match byte for byte.
  EXPECT_EQ(written, toStdout.out);

  const std::vector<json> lines = Lines(toStdout.out);
  // All sensor lines come first, then all power lines, then the summary. Sensor n is at n - 1 and
  // power n is at kRecordCapacity + n - 1.
  ASSERT_EQ(lines.size(), 2u * kRecordCapacity + 1);
  for (int n = 1; n <= kRecordCapacity; ++n) {
    const json& sensor = lines[static_cast<size_t>(n - 1)];
    const json& power = lines[static_cast<size_t>(kRecordCapacity + n - 1)];
    ASSERT_EQ(sensor["list"], "sensor") << n;
    ASSERT_EQ(sensor["index"], n);
    ASSERT_EQ(sensor["values"][3].get<double>(), n / 1370.0) << n;
    ASSERT_EQ(power["list"], "power") << n;
    ASSERT_EQ(power["index"], n);
  }
  EXPECT_EQ(lines.back()["sensor_count"], kRecordCapacity);
  EXPECT_EQ(lines.back()["files"][0]["not_stored"], (json{{"sensor", 5}, {"power", 5}}));
}

TEST_F(JsonlCliTest, ReadsTheBatchInPathOrderWithTheRightReader) {
  const std::string line = test::LogLine("2016-04-03 10:00:00", test::SensorFrame({16, 1, 1, 1, 1, 1})) + "\n";
  Write("b.kss", Kiss(test::SensorFrame({16, 2, 2, 2, 2, 2})));
  Write("a.log", line);
  Write("c.txt", line);
  // The paths are given as b.kss then a.log, yet a.log is read first.
  const test::CliResult byName = Run({"--jsonl", "out.jsonl", "b.kss", "a.log"});
  ASSERT_EQ(byName.status, 0) << byName.err;
  const std::vector<json> lines = Lines(test::Slurp(dir_ / "out.jsonl"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["rx_time"], "2016-04-03 10:00:00");  // a.log first
  // The obc_time comes from the sensor frame's own bytes {16, 2, 2, 2, 2, 2}.
  EXPECT_EQ(lines[1]["obc_time"], "2016-02-02 02:02:02");
  EXPECT_EQ(lines[1]["rx_time"], "2016-04-03 10:00:00");  // the stamp carries over
  EXPECT_EQ(WithoutFiles(lines[2]), (json{{"sensor_count", 2}, {"power_count", 0}, {"beacon", ""}}));
  // what each file gave, in reading order
  const json sensorOnly = {{"timestamp", 0}, {"beacon", 0}, {"sensor", 1}, {"power", 0}, {"other", 0}};
  const json nothingDropped = {{"sensor", 0}, {"power", 0}};
  EXPECT_EQ(lines[2]["files"],
            (json{{{"path", (dir_ / "a.log").string()}, {"reader", "log"}, {"read", true}, {"frames", sensorOnly},
                   {"not_stored", nothingDropped}, {"unset_clock", 0}},
                  {{"path", (dir_ / "b.kss").string()}, {"reader", "kiss"}, {"read", true}, {"frames", sensorOnly},
                   {"not_stored", nothingDropped}, {"unset_clock", 0}}}));
  EXPECT_EQ(byName.err, "");  // with --jsonl the counts are in the summary line only

  // --log makes a .txt file be read as a server log.
  const test::CliResult forced = Run({"--log", "--jsonl", "-", "c.txt"});
  ASSERT_EQ(forced.status, 0);
  EXPECT_EQ(Lines(forced.out).back()["sensor_count"], 1);

  // A SatNOGS frame file under a server log's name is read as one when told.
  std::string satnogs = "2016-04-03 10:00:00|";
  // The line's frame starts after the KISS command byte.
  const test::Bytes frame = test::SensorFrame({16, 3, 3, 3, 3, 3});
  // The frame is written as uppercase hex after its first byte; for example 0xA5 becomes "A5".
  for (uint8_t byte : std::span(frame).subspan(1)) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    satnogs += kDigits[byte >> 4];
    satnogs += kDigits[byte & 15];
  }
  Write("d.log", satnogs + "\n");
  const test::CliResult asSatnogs = Run({"--satnogs", "--jsonl", "-", "d.log"});
  ASSERT_EQ(asSatnogs.status, 0) << asSatnogs.err;
  const std::vector<json> satnogsLines = Lines(asSatnogs.out);
  ASSERT_EQ(satnogsLines.size(), 2u);
  EXPECT_EQ(satnogsLines[0]["obc_time"], "2016-03-03 03:03:03");
  EXPECT_EQ(satnogsLines[0]["rx_time"], "2016-04-03 10:00:00");
  EXPECT_EQ(satnogsLines[1]["files"][0]["reader"], "satnogs");
  // Two reader options together are a usage error, status 2. Only the first line of standard error
  // is compared.
  const test::CliResult both = Run({"--satnogs", "--log", "--jsonl", "-", "d.log"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err.substr(0, both.err.find('\n') + 1), "kestavon: --satnogs and --log cannot be given together\n");
}

// The files are read in the order a, b, c. a.kss is read, b.kss fails, and c.kss is never reached.
// That is why sensor_count is 1 and "files" has two entries.
TEST_F(JsonlCliTest, KissFileThatCannotBeOpenedStopsTheBatchButKeepsWhatWasRead) {
  Write("a.kss", Kiss(test::SensorFrame()));
  Write("c.kss", Kiss(test::SensorFrame()));
  std::filesystem::create_directories(dir_ / "b.kss");  // a folder given as a file
  const test::CliResult result = Run({"--jsonl", "-", "c.kss", "b.kss", "a.kss"});
  // Status 1 even though output was written for a.kss.
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find((dir_ / "b.kss").string()), std::string::npos) << result.err;
  const json summary = Lines(result.out).back();
  EXPECT_EQ(summary["sensor_count"], 1);
  // the file that stopped the batch is the last one listed
  ASSERT_EQ(summary["files"].size(), 2u);
  EXPECT_EQ(summary["files"][0]["path"], (dir_ / "a.kss").string());
  EXPECT_EQ(summary["files"][1]["path"], (dir_ / "b.kss").string());
  EXPECT_EQ(summary["files"][1]["read"], false);
  EXPECT_FALSE(summary["files"][1]["error"].get<std::string>().empty());
}

TEST_F(JsonlCliTest, EmptyAndGarbageInputsGiveNoRecords) {
  Write("empty.kss", std::string());
  // The length 9 keeps the embedded NUL in the garbage.
  Write("garbage.log", std::string("\x01\x02\xFF\n\n\x00zz\n", 9));
  const test::CliResult result = Run({"--jsonl", "-", "empty.kss", "garbage.log"});
  ASSERT_EQ(result.status, 0);
  const std::vector<json> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(WithoutFiles(lines[0]), (json{{"sensor_count", 0}, {"power_count", 0}, {"beacon", ""}}));
}

TEST_F(JsonlCliTest, UnwritableOutputIsAnError) {
  Write("a.kss", Kiss(test::SensorFrame()));
  // The parent folder does not exist, so the output cannot be created. The status is 1 and the
  // message names the path.
  const test::CliResult result = Run({"--jsonl", "no-such-folder/out.jsonl", "a.kss"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("no-such-folder/out.jsonl"), std::string::npos);
}

}  // namespace
}  // namespace kestavon
