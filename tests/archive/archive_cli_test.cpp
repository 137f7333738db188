// kestavon archive as the user runs it, and what it keeps when it is killed,
// runs twice at once or fills the disk.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "generator/capture_writers.h"
#include "generator/pass_simulator.h"
#include "support/cli_runner.h"
#include "support/frames.h"
#include "support/temp_folder.h"

extern char** environ;

namespace kestavon {
namespace {

using nlohmann::json;

class ArchiveCliTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A mission capture of `dataFrames` data frames, each with its own
  // receive time; its receive times in order.
  std::vector<std::string> Mission(const std::string& name, int64_t dataFrames, uint64_t seed = 1) {
    gen::CaptureOptions options;
    options.mission = true;
    options.seed = seed;
    options.frames = 2 * dataFrames;
    std::ofstream out(dir_ / name, std::ios::binary);
    gen::WriteKissCapture(out, options);
    gen::PassSimulator pass(seed, true);
    std::vector<std::string> stamps;
    for (int64_t i = 0; i < dataFrames; ++i) stamps.push_back(pass.NextTick().front().rxTime);
    return stamps;
  }
  test::CliResult Run(const std::vector<std::string>& arguments, const std::string& around = "") {
    return test::RunCli(KESTAVON_EXE, arguments, dir_, "", around);
  }
  static std::string LastLine(const std::string& text) {
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  }
  std::string Archive() const { return (dir_ / "mission.sqlite").string(); }

  // The archive passes SQLite's integrity check; its receive times in order.
  std::vector<std::string> CheckedReceiveTimes() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(Archive().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> times;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok");
    sqlite3_finalize(statement);
    sqlite3_close(db);
    const test::CliResult exported = Run({"archive", "export", "--archive", Archive(), "--format", "jsonl", "-"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    std::istringstream lines(exported.out);
    for (std::string line; std::getline(lines, line);) times.push_back(json::parse(line)["rx_time"]);
    return times;
  }
  // The receive times of the records among the first `count` data frames
  // (a tenth of the frames are beacons, which make no record).
  static std::vector<std::string> RecordTimes(const std::vector<std::string>& stamps, size_t count) {
    std::vector<std::string> times;
    for (size_t i = 0; i < count && i < stamps.size(); ++i) {
      if (i % 10 != 9) times.push_back(stamps[i]);
    }
    return times;
  }
  // Is `times` the records of a first part of the capture?
  static void ExpectFirstPartOf(const std::vector<std::string>& times, const std::vector<std::string>& stamps) {
    const std::vector<std::string> all = RecordTimes(stamps, stamps.size());
    ASSERT_LE(times.size(), all.size());
    EXPECT_TRUE(std::equal(times.begin(), times.end(), all.begin()));
  }

  std::filesystem::path dir_ = test::MakeTempFolder("kestavon-archive-cli-");
};

TEST_F(ArchiveCliTest, AddSaysWhatItAddedAndTheArchiveAnswersForIt) {
  const std::vector<std::string> stamps = Mission("pass.kss", 1000);
  test::CliResult added = Run({"archive", "add", "--archive", Archive(), "--station", "GS 1", "pass.kss"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.err, "added 1000 frames (sensor 500, power 400, beacon 100), 0 already in the archive " + Archive() +
                           "\n");
  added = Run({"archive", "add", "--archive", Archive(), "pass.kss"});
  EXPECT_EQ(LastLine(added.err), "added 0 frames (sensor 0, power 0, beacon 0), 1000 already in the archive " + Archive());

  const test::CliResult info = Run({"archive", "info", "--archive", Archive(), "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  const json object = json::parse(info.out);
  EXPECT_EQ(object["frames"], json::parse(R"({"sensor":500,"power":400,"beacon":100})"));
  EXPECT_EQ(object["passes"], 2);  // ten-minute passes of one frame a second
  EXPECT_EQ(object["first"], stamps.front().substr(0, 10) + "T" + stamps.front().substr(11) + "Z");
  EXPECT_EQ(object["stations"], json::parse(R"(["GS 1"])"));
  EXPECT_EQ(object["bytes"], std::filesystem::file_size(Archive()));

  // The kiss export reads back to the records of the capture itself.
  ASSERT_EQ(Run({"archive", "export", "--archive", Archive(), "--format", "kiss", "again.kss"}).status, 0);
  const test::CliResult original = Run({"--jsonl", "-", "pass.kss"});
  const test::CliResult again = Run({"--jsonl", "-", "again.kss"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.substr(0, again.out.rfind("{\"sensor_count\"")),
            original.out.substr(0, original.out.rfind("{\"sensor_count\"")));

  // jsonl: the record lines plus the UTC receive time and the station.
  const test::CliResult jsonl =
      Run({"archive", "export", "--archive", Archive(), "--pass", "2", "--format", "jsonl", "-"});
  ASSERT_EQ(jsonl.status, 0) << jsonl.err;
  const json first = json::parse(jsonl.out.substr(0, jsonl.out.find('\n')));
  EXPECT_EQ(first["rx_time"], stamps[600]);
  EXPECT_EQ(first["station"], "GS 1");
  EXPECT_EQ(first["values"].size(), 24u);

  // A pass the archive does not hold: said, and no file written.
  const test::CliResult none =
      Run({"archive", "export", "--archive", Archive(), "--pass", "99", "--format", "csv", "none.csv"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "kestavon: the archive holds no pass 99; none.csv was not written\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.csv"));
}

using test::Bytes;
using test::Kiss;
using test::SensorFrame;
using test::TimestampFrame;

// A capture of these frames, each after a timestamp frame of its receive
// time (seconds after 2026-05-01 06:00:00).
Bytes Received(const std::vector<std::pair<int, Bytes>>& frames) {
  Bytes capture;
  for (const auto& [second, frame] : frames) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-05-01 %02d:%02d:%02d", 6 + second / 3600, second / 60 % 60, second % 60);
    for (const Bytes& part : {Kiss(TimestampFrame(stamp)), Kiss(frame)}) capture.insert(capture.end(), part.begin(), part.end());
  }
  return capture;
}

TEST_F(ArchiveCliTest, EachStationsReceptionsAreCountedListedAndExported) {
  // Two passes; station B hears the frames A heard a few seconds later, and
  // one A missed; "C, north" hears one.
  const Bytes one = SensorFrame({16, 4, 3, 14, 5, 1});
  const Bytes two = SensorFrame({16, 4, 3, 14, 5, 2});
  const Bytes three = SensorFrame({16, 4, 3, 14, 5, 3});
  const Bytes four = SensorFrame({16, 4, 3, 14, 5, 4});
  const auto write = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
  };
  write("a.kss", Received({{0, one}, {60, two}, {1300, three}}));
  write("b.kss", Received({{3, one}, {62, two}, {1302, three}, {1310, four}}));
  write("c.kss", Received({{1299, three}}));
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "--station", "A", "a.kss"}).status, 0);
  const std::string csvOfA = Run({"archive", "export", "--archive", Archive(), "--format", "csv", "-"}).out;
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "--station", "B", "b.kss"}).status, 0);
  const test::CliResult c = Run({"archive", "add", "--archive", Archive(), "--station", "C, north", "c.kss"});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.err, "added 0 frames (sensor 0, power 0, beacon 0), 1 already in the archive " + Archive() + "\n");

  const json info = json::parse(Run({"archive", "info", "--archive", Archive(), "--json"}).out);
  EXPECT_EQ(info["frames"], json::parse(R"({"sensor":4,"power":0,"beacon":0})"));
  EXPECT_EQ(info["receptions"], 8);
  EXPECT_EQ(info["frames_by_station"], json::parse(R"({"A":3,"B":4,"C, north":1})"));

  const test::CliResult passes = Run({"archive", "passes", "--archive", Archive(), "--json"});
  ASSERT_EQ(passes.status, 0) << passes.err;
  std::istringstream lines(passes.out);
  std::vector<json> listed;
  for (std::string line; std::getline(lines, line);) listed.push_back(json::parse(line));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["stations"], json::parse(R"(["A","B"])"));
  EXPECT_EQ(listed[1]["stations"], json::parse(R"(["A","B","C, north"])"));
  // C heard the frame of 06:21:40 first: that is its receive time now.
  EXPECT_EQ(listed[1]["start"], "2026-05-01T06:21:39Z");

  // Without --stations the export is what it was; with it, a last column.
  const std::string csv = Run({"archive", "export", "--archive", Archive(), "--format", "csv", "-"}).out;
  const std::string withStations =
      Run({"archive", "export", "--archive", Archive(), "--format", "csv", "--stations", "-"}).out;
  const auto lineOf = [](const std::string& text, size_t n) {
    std::istringstream in(text);
    std::string line;
    for (size_t i = 0; i <= n; ++i) std::getline(in, line);
    return line;
  };
  EXPECT_EQ(lineOf(csv, 1), lineOf(csvOfA, 1));
  EXPECT_EQ(lineOf(withStations, 0), lineOf(csv, 0) + ",stations");
  EXPECT_EQ(lineOf(withStations, 1), lineOf(csv, 1) + ",A;B");
  EXPECT_EQ(lineOf(withStations, 3), lineOf(csv, 3) + ",\"A;B;C, north\"");
  EXPECT_EQ(lineOf(withStations, 4), lineOf(csv, 4) + ",B");
  const test::CliResult jsonl =
      Run({"archive", "export", "--archive", Archive(), "--format", "jsonl", "--stations", "-"});
  EXPECT_EQ(jsonl.status, 2);
}

// In a pass a sensor and a power frame often share a receive time, and the
// power record carries the sensor frame's on-board time: a kiss export keeps
// them in an order that reads back to the same records.
TEST_F(ArchiveCliTest, OnATerminalAnAddShowsItsProgress) {
  Mission("pass.kss", 1000);
  // script(1) gives the add a terminal for its standard error; its output
  // is what the terminal showed.
  const std::string add =
      test::ShellQuote(KESTAVON_EXE) + " archive add --archive " + test::ShellQuote(Archive()) + " pass.kss";
  const test::CliResult shown = test::RunCli("script", {"-qec", add, "/dev/null"}, dir_);
  EXPECT_EQ(shown.status, 0) << shown.out;
  const size_t progress = shown.out.find("\rfiles 1/1, 0.");
  EXPECT_NE(progress, std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find(" MB, ", progress), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find(" frames/s", progress), std::string::npos) << shown.out;
  // The progress line is ended before the last line.
  EXPECT_NE(shown.out.find("\nadded 1000 frames (sensor 500, power 400, beacon 100), 0 already in the archive"),
            std::string::npos)
      << shown.out;
}

TEST_F(ArchiveCliTest, AnExportTakesTheRecordsOfItsTimesAndItsChannels) {
  Mission("pass.kss", 1000);
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "pass.kss"}).status, 0);
  const auto rows = [&](std::vector<std::string> options) {
    std::vector<std::string> arguments = {"archive", "export", "--archive", Archive(), "--format", "csv"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("-");
    const test::CliResult result = Run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines;
    std::istringstream text(result.out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  };
  const std::vector<std::string> all = rows({});
  ASSERT_GT(all.size(), 400u);
  const std::string middle = all[400].substr(0, 20);  // "2026-05-01T06:07:24Z"
  const std::string day = middle.substr(0, 10);
  const auto rxOf = [](const std::string& row) { return row.substr(0, 20); };
  const auto expected = [&](const std::function<bool(const std::string&)>& keep) {
    std::vector<std::string> chosen = {all[0]};
    for (size_t i = 1; i < all.size(); ++i) {
      if (keep(rxOf(all[i]))) chosen.push_back(all[i]);
    }
    return chosen;
  };
  struct Case {
    std::vector<std::string> options;
    std::function<bool(const std::string&)> keep;
  };
  const std::string dayBefore = "2026-04-30";
  // The middle instant two hours east of UTC (the mission starts at 06:00).
  char hour[16];
  std::snprintf(hour, sizeof hour, "%02d", std::stoi(middle.substr(11, 2)) + 2);
  const std::string eastern = day + "T" + hour + middle.substr(13, 6) + "+02:00";
  ASSERT_EQ(eastern.size(), 25u) << eastern;
  const Case cases[] = {
      {{"--from", middle}, [&](const std::string& rx) { return rx >= middle; }},
      {{"--to", middle}, [&](const std::string& rx) { return rx <= middle; }},
      {{"--from", middle, "--to", middle}, [&](const std::string& rx) { return rx == middle; }},
      // A date alone: from the start of that day, or to its end.
      {{"--from", day, "--to", day}, [](const std::string&) { return true; }},
      {{"--to", dayBefore}, [](const std::string&) { return false; }},
      // Another zone: the same instant.
      {{"--from", eastern}, [&](const std::string& rx) { return rx >= middle; }},
  };
  for (const Case& c : cases) EXPECT_EQ(rows(c.options), expected(c.keep)) << c.options[1];

  // Channels by number and by caption: their columns only, of the records
  // of their list.
  const std::vector<std::string> two = rows({"--channels", "0, magn z"});
  ASSERT_FALSE(two.empty());
  EXPECT_EQ(two[0], "rx_utc,list,obc_time,Gyro X (d/s),Magn Z (mG)");
  std::vector<std::string> sensorRows = {two[0]};
  for (size_t i = 1; i < all.size(); ++i) {
    std::vector<std::string> cells;
    std::istringstream row(all[i]);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (cells[1] != "sensor") continue;
    sensorRows.push_back(cells[0] + "," + cells[1] + "," + cells[2] + "," + cells[3] + "," + cells[8]);
  }
  EXPECT_EQ(two, sensorRows);
  const test::CliResult unknown = Run({"archive", "export", "--archive", Archive(), "--channels", "0,Warp Core",
                                       "--format", "csv", "none.csv"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no channel \"Warp Core\""), std::string::npos) << unknown.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.csv"));
}

TEST_F(ArchiveCliTest, AKissExportOfAPassReadsBackToTheSameRecords) {
  gen::CaptureOptions options;
  options.frames = 400;
  std::ofstream kiss(dir_ / "pass.kss", std::ios::binary);
  gen::WriteKissCapture(kiss, options);
  kiss.close();
  std::ofstream log(dir_ / "day.log", std::ios::binary);
  options.seed = 2;
  gen::WriteServerLog(log, options);
  log.close();
  for (const char* capture : {"pass.kss", "day.log"}) {
    SCOPED_TRACE(capture);
    const std::string archive = std::string(capture) + ".sqlite";
    ASSERT_EQ(Run({"archive", "add", "--archive", archive, capture}).status, 0);
    ASSERT_EQ(Run({"archive", "export", "--archive", archive, "--format", "kiss", "again.kss"}).status, 0);
    const test::CliResult original = Run({"--jsonl", "-", capture});
    const test::CliResult again = Run({"--jsonl", "-", "again.kss"});
    ASSERT_EQ(original.status, 0);
    const auto records = [](const std::string& lines) { return lines.substr(0, lines.find("{\"sensor_count\"")); };
    EXPECT_FALSE(records(original.out).empty());
    EXPECT_EQ(records(again.out), records(original.out));
  }
}

// A live recording holds up to about 90 frames a receive second: their
// order within the second is what gives each power record its on-board time
// and the capture its latest beacon.
TEST_F(ArchiveCliTest, AKissExportOfADenseRecordingReadsBackInItsOwnOrder) {
  using test::Kiss;
  const auto sensor = [](int second, int n) {
    // Clocks that run backwards within the second, so their bytes sort the
    // other way round.
    test::Bytes frame = test::SensorFrame({16, 4, 3, 14, static_cast<uint8_t>(59 - second),
                                           static_cast<uint8_t>(59 - n)});
    test::PutLE(frame, 24, static_cast<int16_t>(100 * second + n));
    return frame;
  };
  const auto power = [](int second, int n) {
    test::Bytes frame = test::PowerFrame();
    test::PutBE(frame, 23, static_cast<int16_t>(1000 - 100 * second - n));
    return frame;
  };
  // Frames before the first timestamp have no receive time.
  test::Bytes capture = test::Concat({Kiss(power(9, 1)), Kiss(sensor(9, 2)), Kiss(power(9, 3)),
                                      Kiss(test::BeaconFrame("KSTV1 NO TIME")), Kiss(power(9, 4))});
  for (int second = 0; second < 3; ++second) {
    const auto add = [&](const test::Bytes& frame) {
      const test::Bytes framed = Kiss(frame);
      capture.insert(capture.end(), framed.begin(), framed.end());
    };
    add(test::TimestampFrame("2026-05-01 06:00:0" + std::to_string(second)));
    for (int n = 0; n < 30; ++n) {
      if (n == 0) add(test::BeaconFrame("KSTV1 Z" + std::to_string(second)));
      if (n == 15) add(test::BeaconFrame("KSTV1 A" + std::to_string(second)));
      add(sensor(second, n));
      add(power(second, 2 * n));
      add(power(second, 2 * n + 1));
    }
  }
  std::ofstream(dir_ / "dense.kss", std::ios::binary)
      .write(reinterpret_cast<const char*>(capture.data()), static_cast<std::streamsize>(capture.size()));

  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "dense.kss"}).status, 0);
  const test::CliResult exported = Run({"archive", "export", "--archive", Archive(), "--format", "kiss", "again.kss"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const test::CliResult original = Run({"--jsonl", "-", "dense.kss"});
  const test::CliResult again = Run({"--jsonl", "-", "again.kss"});
  ASSERT_EQ(original.status, 0) << original.err;
  ASSERT_EQ(again.status, 0) << again.err;
  const auto records = [](const std::string& lines) { return lines.substr(0, lines.find("{\"sensor_count\"")); };
  const auto summary = [](const std::string& lines) { return json::parse(lines.substr(lines.find("{\"sensor_count\""))); };
  EXPECT_EQ(std::count(original.out.begin(), original.out.end(), '\n'), 274 + 1);  // and the summary
  EXPECT_EQ(records(again.out), records(original.out));
  EXPECT_EQ(summary(original.out)["beacon"].get<std::string>().substr(0, 8), "KSTV1 A2");
  EXPECT_EQ(summary(again.out)["beacon"], summary(original.out)["beacon"]);
}

// Frames written as a SatNOGS database file and added to another archive
// come back as the same frames with the same receive times, in the same
// order; a frame without a receive time has no line there and is said.
TEST_F(ArchiveCliTest, ASatnogsExportReadsBackAsTheSameFrames) {
  using test::Kiss;
  test::Bytes capture = Kiss(test::SensorFrame({16, 4, 3, 14, 0, 1}));  // before any receive time
  for (int second = 0; second < 3; ++second) {
    const auto add = [&](const test::Bytes& frame) {
      const test::Bytes framed = Kiss(frame);
      capture.insert(capture.end(), framed.begin(), framed.end());
    };
    add(test::TimestampFrame("2026-05-01 10:00:0" + std::to_string(second)));
    add(test::BeaconFrame("KSTV1 B" + std::to_string(second)));
    for (int n = 0; n < 4; ++n) {
      test::Bytes sensor = test::SensorFrame({16, 4, 3, 14, 0, static_cast<uint8_t>(59 - n)});
      test::PutLE(sensor, 24, static_cast<int16_t>(100 * second + n));
      add(sensor);
      test::Bytes power = test::PowerFrame();
      test::PutBE(power, 23, static_cast<int16_t>(1000 - 10 * second - n));
      add(power);
    }
  }
  std::ofstream(dir_ / "pass.kss", std::ios::binary)
      .write(reinterpret_cast<const char*>(capture.data()), static_cast<std::streamsize>(capture.size()));
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "pass.kss"}).status, 0);

  const test::CliResult exported =
      Run({"archive", "export", "--archive", Archive(), "--format", "satnogs", "frames.csv"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.err.find("1 frame has no valid receive time and no line in a SatNOGS file: left out"),
            std::string::npos)
      << exported.err;
  const std::string lines = test::Slurp(dir_ / "frames.csv");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3 * 9);
  EXPECT_EQ(lines.substr(0, 20), "2026-05-01 10:00:00|");
  EXPECT_EQ(lines.find_first_of("abcdef"), std::string::npos);  // upper-case hex

  const std::string again = (dir_ / "again.sqlite").string();
  const test::CliResult added = Run({"archive", "add", "--archive", again, "frames.csv"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_NE(added.err.find("added 27 frames"), std::string::npos) << added.err;
  const test::CliResult before =
      Run({"archive", "export", "--archive", Archive(), "--from", "2026-05-01", "--format", "kiss", "-"});
  const test::CliResult after = Run({"archive", "export", "--archive", again, "--format", "kiss", "-"});
  ASSERT_EQ(before.status, 0) << before.err;
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_FALSE(before.out.empty());
  EXPECT_EQ(after.out, before.out);

  // An observer field names the station that received the frame; a line
  // without one keeps the add's station.
  std::string observed;
  std::istringstream frameLines(lines);
  int n = 0;
  for (std::string line; std::getline(frameLines, line); ++n) {
    observed += line + (n % 3 == 0 ? "|DL0ABC-JO40|1234" : n % 3 == 1 ? "|OK1XYZ|77" : "") + "\n";
  }
  std::ofstream(dir_ / "observed.csv") << observed;
  const std::string fourth = (dir_ / "fourth.sqlite").string();
  ASSERT_EQ(Run({"archive", "add", "--archive", fourth, "--station", "home", "observed.csv"}).status, 0);
  const json info = json::parse(Run({"archive", "info", "--archive", fourth, "--json"}).out);
  EXPECT_EQ(info["stations"], json({"DL0ABC-JO40", "OK1XYZ", "home"}));
  const test::CliResult jsonl = Run({"archive", "export", "--archive", fourth, "--format", "jsonl", "-"});
  std::istringstream records(jsonl.out);
  std::string first;
  std::getline(records, first);
  EXPECT_EQ(json::parse(first)["station"], "OK1XYZ");  // the first record is the file's second line
  EXPECT_EQ(Run({"archive", "export", "--archive", fourth, "--format", "kiss", "-"}).out, before.out);

  // Under a server log's name the file is read as one only when told.
  std::filesystem::copy_file(dir_ / "frames.csv", dir_ / "frames.log");
  const std::string third = (dir_ / "third.sqlite").string();
  const test::CliResult forced = Run({"archive", "add", "--archive", third, "--satnogs", "frames.log"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(Run({"archive", "export", "--archive", third, "--format", "kiss", "-"}).out, before.out);
}

TEST_F(ArchiveCliTest, OutputsNeverReplaceTheArchiveOrAnInput) {
  Mission("pass.kss", 50);
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "pass.kss"}).status, 0);
  const std::string archiveBefore = test::Slurp(Archive());
  const std::string captureBefore = test::Slurp(dir_ / "pass.kss");

  test::CliResult result = Run({"archive", "add", "--archive", "pass.kss", "pass.kss"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("pass.kss is one of the input files; nothing was added"), std::string::npos) << result.err;
  // A station name that would break the exports' lines.
  result = Run({"archive", "add", "--archive", Archive(), "--station", "GS\n1", "pass.kss"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("--station: the station name holds control characters"), std::string::npos) << result.err;
  result = Run({"archive", "export", "--archive", Archive(), "--format", "csv", Archive()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("was not overwritten"), std::string::npos) << result.err;
  result = Run({"archive", "add", "--archive", Archive() + "/", "pass.kss"});
  EXPECT_EQ(result.status, 1) << result.err;
  // A capture the archive was filled from, under another name too.
  std::filesystem::create_hard_link(dir_ / "pass.kss", dir_ / "second.kss");
  for (const char* source : {"pass.kss", "./second.kss"}) {
    result = Run({"archive", "export", "--archive", Archive(), "--format", "kiss", source});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kestavon: " + std::string(source) + " is the input file and was not overwritten\n");
  }
  result = Run({"archive", "export", "--archive", Archive(), "--format", "kiss", "-"}, ">>pass.kss");
  EXPECT_EQ(result.err, "kestavon: standard output is the input file and was not overwritten\n");
  // Standard output appended to the archive itself.
  result = Run({"archive", "export", "--archive", Archive(), "--format", "jsonl", "-"}, ">>" + test::ShellQuote(Archive()));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kestavon: standard output is the input file and was not overwritten\n");

  EXPECT_EQ(test::Slurp(Archive()), archiveBefore);
  EXPECT_EQ(test::Slurp(dir_ / "pass.kss"), captureBefore);
}

TEST_F(ArchiveCliTest, AFileThatCannotBeReadIsSaidAndTheRestIsKept) {
  Mission("a.kss", 20);
  const test::CliResult result = Run({"archive", "add", "--archive", Archive(), "a.kss", "missing.log"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot open missing.log: No such file or directory"), std::string::npos) << result.err;
  EXPECT_EQ(LastLine(result.err), "added 20 frames (sensor 10, power 8, beacon 2), 0 already in the archive " + Archive());

  // Files that gave nothing, or whose last line was not read, are named as
  // in a file run; the count still ends the output.
  std::ofstream(dir_ / "empty.kss").close();
  std::ofstream(dir_ / "cut.log") << "2026-05-01 06:02:00 86A2";
  const test::CliResult nothing = Run({"archive", "add", "--archive", Archive(), "empty.kss", "cut.log"});
  EXPECT_EQ(nothing.status, 0) << nothing.err;
  EXPECT_EQ(nothing.err,
            "kestavon: cut.log: no telemetry frames found\n"
            "kestavon: cut.log: last line not ended, not read\n"
            "kestavon: empty.kss: no telemetry frames found\n"
            "added 0 frames (sensor 0, power 0, beacon 0), 0 already in the archive " + Archive() + "\n");
}

// With link -> real/sub, "link/../x.kss" is real/x.kss: the frames are kept
// under the name of the file the kernel opened, not ./x.kss.
TEST_F(ArchiveCliTest, SourcesAreTheFilesTheKernelOpened) {
  std::filesystem::create_directories(dir_ / "real/sub");
  std::filesystem::create_directory_symlink(dir_ / "real/sub", dir_ / "link");
  Mission("real/x.kss", 20);
  Mission("x.kss", 30, 2);
  const test::CliResult added = Run({"archive", "add", "--archive", Archive(), "link/../x.kss"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.err, "added 20 frames (sensor 10, power 8, beacon 2), 0 already in the archive " + Archive() + "\n");
  const test::CliResult passes = Run({"archive", "passes", "--archive", Archive(), "--json"});
  ASSERT_EQ(passes.status, 0) << passes.err;
  EXPECT_EQ(json::parse(passes.out)["sources"],
            json::array({(std::filesystem::canonical(dir_) / "real/x.kss").string()}));
}

// A source name is a file name, which may hold any byte but "/" and NUL:
// the text of `passes` writes its control characters as \xNN, the JSON
// keeps the name itself.
TEST_F(ArchiveCliTest, PassesTextWritesControlCharactersInSourceNamesAsEscapes) {
  const std::string name = "a\x1b[2J\nb.kss";
  Mission(name, 20);
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), name}).status, 0);
  const test::CliResult text = Run({"archive", "passes", "--archive", Archive()});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("; sources: " + std::filesystem::canonical(dir_).string() + "/a\\x1B[2J\\x0Ab.kss;"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 1) << text.out;
  const test::CliResult json = Run({"archive", "passes", "--archive", Archive(), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json::parse(json.out)["sources"], json::array({(std::filesystem::canonical(dir_) / name).string()}));
}

// Starts kestavon with `arguments`; its standard error goes to `errPath`.
pid_t Start(const std::vector<std::string>& arguments, const std::string& errPath) {
  std::vector<std::string> all{KESTAVON_EXE};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  posix_spawn(&pid, KESTAVON_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST_F(ArchiveCliTest, KilledAtAnyMomentTheArchiveKeepsEveryCommittedFrame) {
  // Transactions of 20 ms instead of a second, so that an add of a second or
  // so commits many times before it is killed.
  ::setenv("KESTAVON_ARCHIVE_COMMIT_MS", "20", 1);
  const std::vector<std::string> stamps = Mission("big.kss", 150000);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> moment(30, 400);
  size_t kept = 0;
  bool partial = false;
  for (int round = 0; round < 4; ++round) {
    const int ms = moment(random);
    // Each round but the last starts a new archive; the last adds to what
    // the one before left.
    if (round < 3) {
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(Archive() + suffix);
      kept = 0;
    }
    SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
    const pid_t add = Start({"archive", "add", "--archive", Archive(), (dir_ / "big.kss").string()},
                            (dir_ / "err.txt").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(add, SIGKILL);
    Wait(add);
    if (!std::filesystem::exists(Archive())) continue;  // killed before it made one
    const std::vector<std::string> times = CheckedReceiveTimes();
    ExpectFirstPartOf(times, stamps);
    EXPECT_GE(times.size(), kept);  // nothing committed is lost
    kept = times.size();
    partial = partial || (kept > 0 && kept < RecordTimes(stamps, stamps.size()).size());
  }
  ::unsetenv("KESTAVON_ARCHIVE_COMMIT_MS");
  EXPECT_TRUE(partial) << "no kill met an add half-way";
  const test::CliResult completed = Run({"archive", "add", "--archive", Archive(), "big.kss"});
  ASSERT_EQ(completed.status, 0) << completed.err;
  EXPECT_EQ(CheckedReceiveTimes(), RecordTimes(stamps, stamps.size()));
}

TEST_F(ArchiveCliTest, TwoAddsAtOnceBothFinishAndStoreEachFrameOnce) {
  const std::vector<std::string> a = Mission("a.kss", 60000, 1);
  Mission("b.kss", 60000, 7);
  const std::string errA = (dir_ / "a.txt").string();
  const std::string errB = (dir_ / "b.txt").string();
  const pid_t first = Start({"archive", "add", "--archive", Archive(), (dir_ / "a.kss").string()}, errA);
  const pid_t second = Start(
      {"archive", "add", "--archive", Archive(), (dir_ / "b.kss").string(), (dir_ / "a.kss").string()}, errB);
  EXPECT_EQ(Wait(first), 0) << test::Slurp(errA);
  EXPECT_EQ(Wait(second), 0) << test::Slurp(errB);
  const std::string lineA = LastLine(test::Slurp(errA));
  const std::string lineB = LastLine(test::Slurp(errB));
  EXPECT_EQ(test::Slurp(errA).find("locked"), std::string::npos);
  EXPECT_EQ(test::Slurp(errB).find("locked"), std::string::npos);

  // Between them the frames of a.kss were added once.
  long long addedA = 0, alreadyA = 0, addedB = 0, alreadyB = 0;
  ASSERT_EQ(std::sscanf(lineA.c_str(), "added %lld frames %*[^)]), %lld already", &addedA, &alreadyA), 2) << lineA;
  ASSERT_EQ(std::sscanf(lineB.c_str(), "added %lld frames %*[^)]), %lld already", &addedB, &alreadyB), 2) << lineB;
  EXPECT_EQ(addedA + alreadyA, 60000);
  EXPECT_EQ(addedB + alreadyB, 120000);
  EXPECT_EQ(addedA + addedB, 120000);
  const test::CliResult info = Run({"archive", "info", "--archive", Archive(), "--json"});
  EXPECT_EQ(json::parse(info.out)["frames"], json::parse(R"({"sensor":60000,"power":48000,"beacon":12000})"));
}

TEST_F(ArchiveCliTest, AFullDiskIsSaidAndTheArchiveStaysIntact) {
  const std::vector<std::string> small = Mission("small.kss", 300, 3);
  const std::vector<std::string> big = Mission("big.kss", 40000, 5);
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "small.kss"}).status, 0);
  // Files may grow to 2 MiB: the archive's journal meets the limit as it
  // would meet a full disk.
  const test::CliResult full = test::RunCli(
      "/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 2048; exec \"$0\" \"$@\"", KESTAVON_EXE, "archive", "add",
                    "--archive", Archive(), "big.kss"},
      dir_);
  EXPECT_EQ(full.status, 1) << full.err;
  EXPECT_NE(full.err.find("cannot write to the archive"), std::string::npos) << full.err;
  EXPECT_NE(full.err.find("File too large"), std::string::npos) << full.err;
  EXPECT_EQ(full.err.find("has been written"), std::string::npos);
  // What it says it added is what the archive holds of the second capture:
  // a rolled-back transaction is not counted.
  long long added = -1;
  ASSERT_EQ(std::sscanf(LastLine(full.err).c_str(), "added %lld frames", &added), 1) << full.err;
  const json frames = json::parse(Run({"archive", "info", "--archive", Archive(), "--json"}).out)["frames"];
  EXPECT_EQ(added, frames["sensor"].get<long long>() + frames["power"].get<long long>() +
                       frames["beacon"].get<long long>() - 300);

  // Intact: the first capture whole, then a first part of the second one.
  const std::vector<std::string> times = CheckedReceiveTimes();
  const std::vector<std::string> first = RecordTimes(small, small.size());
  ASSERT_GE(times.size(), first.size());
  std::vector<std::string> both = first;
  const std::vector<std::string> second = RecordTimes(big, big.size());
  both.insert(both.end(), second.begin(), second.end());
  std::sort(both.begin(), both.end());
  std::vector<std::string> sortedTimes = times;
  std::sort(sortedTimes.begin(), sortedTimes.end());
  EXPECT_TRUE(std::includes(sortedTimes.begin(), sortedTimes.end(), first.begin(), first.end()));
  EXPECT_TRUE(std::includes(both.begin(), both.end(), sortedTimes.begin(), sortedTimes.end()));
}


// SQLite reads ":memory:" as a database in memory and, built to take URIs,
// "file:…" as one: an archive path is a file's name whatever it looks like.
TEST_F(ArchiveCliTest, AnArchivePathIsAFileNameWhateverItLooksLike) {
  Mission("in.kss", 100);
  const std::string input = test::Slurp(dir_ / "in.kss");
  for (const std::string name : {":memory:", "file:x.sqlite?mode=memory", "file:in.kss"}) {
    SCOPED_TRACE(name);
    const test::CliResult added = Run({"archive", "add", "--archive", name, "in.kss"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / name));
    const test::CliResult info = Run({"archive", "info", "--archive", name, "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json::parse(info.out)["frames"], json::parse(R"({"sensor":50,"power":40,"beacon":10})"));
  }
  EXPECT_EQ(test::Slurp(dir_ / "in.kss"), input);

  // An empty path names no file: a usage error (kestavon plot's are exit 1).
  const std::vector<std::pair<std::vector<std::string>, int>> empty = {
      {{"archive", "add", "--archive", "", "in.kss"}, 2},
      {{"archive", "info", "--archive", ""}, 2},
      {{"archive", "passes", "--archive", ""}, 2},
      {{"archive", "export", "--archive", "", "--format", "csv", "out.csv"}, 2},
      {{"archive", "check", "--archive", ""}, 2},
      {{"plot", "--archive", "", "--chart", "0", "--out", "p.svg"}, 1},
      {{"--connect", "127.0.0.1:9", "--archive", ""}, 2},
  };
  for (const auto& [arguments, status] : empty) {
    SCOPED_TRACE(arguments[1]);
    const test::CliResult refused = Run(arguments);
    EXPECT_EQ(refused.status, status) << refused.err;
    EXPECT_NE(refused.err.find("--archive wants the path of a file, not an empty name"), std::string::npos)
        << refused.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.csv"));
}

// Runs kestavon as a user whose file modes the system enforces: a root test
// run starts it in a user namespace of its own, where it owns nothing here.
test::CliResult RunAsUser(const std::vector<std::string>& arguments, const std::filesystem::path& dir) {
  if (::geteuid() != 0) return test::RunCli(KESTAVON_EXE, arguments, dir);
  std::vector<std::string> wrapped = {"-U", KESTAVON_EXE};
  wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
  return test::RunCli("unshare", wrapped, dir);
}

TEST_F(ArchiveCliTest, AnArchiveThatMayNotBeWrittenCanBeRead) {
  if (::geteuid() == 0 && std::system("unshare -U true 2>/dev/null") != 0) GTEST_SKIP() << "no user namespace";
  Mission("pass.kss", 300);
  const std::filesystem::path folder = dir_ / "ro";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(dir_ / "out");
  const std::string archive = (folder / "mission.sqlite").string();
  ASSERT_EQ(Run({"archive", "add", "--archive", archive, "pass.kss"}).status, 0);
  // The add leaves the archive alone in its folder, without -wal or -shm.
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  ::chmod(dir_.c_str(), 0755);
  ::chmod((dir_ / "out").c_str(), 0777);
  ::chmod(folder.c_str(), 0555);

  const test::CliResult info = RunAsUser({"archive", "info", "--archive", archive, "--json"}, dir_);
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(json::parse(info.out)["frames"], json::parse(R"({"sensor":150,"power":120,"beacon":30})"));
  const test::CliResult passes = RunAsUser({"archive", "passes", "--archive", archive}, dir_);
  EXPECT_EQ(passes.status, 0) << passes.err;
  EXPECT_FALSE(passes.out.empty());
  const test::CliResult exported =
      RunAsUser({"archive", "export", "--archive", archive, "--format", "kiss", "out/again.kss"}, dir_);
  EXPECT_EQ(exported.status, 0) << exported.err;
  const test::CliResult plotted =
      RunAsUser({"plot", "--archive", archive, "--chart", "0", "--out", "out/p.svg"}, dir_);
  EXPECT_EQ(plotted.status, 0) << plotted.err;
  const test::CliResult checked = RunAsUser({"archive", "check", "--archive", archive}, dir_);
  EXPECT_EQ(checked.status, 0) << checked.err;

  // Only adding is refused, with the reason.
  const test::CliResult added = RunAsUser({"archive", "add", "--archive", archive, "pass.kss"}, dir_);
  EXPECT_EQ(added.status, 1);
  EXPECT_EQ(added.err, "kestavon: " + archive + ": its folder is read-only; nothing was added\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  ::chmod(folder.c_str(), 0755);
}

// Writes zeros over the leaf page of the frames that lies at `at` (0..1) of
// their order, as a disk that lost a page leaves it.
void DamageFrames(const std::string& archive, double at) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(archive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'frames' AND pagetype = 'leaf' ORDER BY path",
                               -1, &statement, nullptr),
            SQLITE_OK);
  std::vector<int64_t> pages;
  while (sqlite3_step(statement) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(statement, 0));
  sqlite3_finalize(statement);
  int64_t pageSize = 0;
  sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
  if (sqlite3_step(statement) == SQLITE_ROW) pageSize = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  ASSERT_GT(pages.size(), 10u);
  std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((pages[static_cast<size_t>(at * static_cast<double>(pages.size()))] - 1) * pageSize);
  const std::string zeros(static_cast<size_t>(pageSize), '\0');
  file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

TEST_F(ArchiveCliTest, DamageIsFoundAndSaid) {
  Mission("pass.kss", 20000);
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "pass.kss"}).status, 0);
  const test::CliResult sound = Run({"archive", "check", "--archive", Archive()});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.out.rfind("the archive is sound: 20000 frames and ", 0), 0u) << sound.out;
  DamageFrames(Archive(), 0.7);

  const test::CliResult check = Run({"archive", "check", "--archive", Archive()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("malformed"), std::string::npos) << check.out;
  EXPECT_NE(check.err.find(Archive() + " is damaged: "), std::string::npos) << check.err;

  // Every command that meets the damage stops and says so.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"archive", "passes", "--archive", Archive()},
                                             {"archive", "export", "--archive", Archive(), "--format", "csv", "a.csv"}}) {
    SCOPED_TRACE(arguments[1]);
    const test::CliResult met = Run(arguments);
    EXPECT_EQ(met.status, 1);
    EXPECT_NE(met.err.find("the archive is damaged: " + Archive()), std::string::npos) << met.err;
    EXPECT_NE(met.err.find("(kestavon archive check tells more)"), std::string::npos) << met.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.csv"));

  // What went to standard output before the damage is counted, whole.
  const test::CliResult out = Run({"archive", "export", "--archive", Archive(), "--format", "jsonl", "-"});
  EXPECT_EQ(out.status, 1);
  const long long lines = std::count(out.out.begin(), out.out.end(), '\n');
  EXPECT_GT(lines, 1000);
  EXPECT_EQ(out.out.back(), '\n');
  EXPECT_NE(out.err.find("; " + std::to_string(lines) + " records were written to standard output before the failure\n"),
            std::string::npos)
      << out.err;
}

// The manual's rescue where the shell has no .recover: what .dump reads of
// a damaged archive, copied into a new one, is a sound archive (its blocks
// made anew), and adding the capture again makes it whole.
TEST_F(ArchiveCliTest, TheManualsRescueGivesASoundArchiveOfWhatCouldBeRead) {
  Mission("pass.kss", 20000);
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "pass.kss"}).status, 0);
  DamageFrames(Archive(), 0.7);
  const char* rescue =
      "version=$(sqlite3 mission.sqlite \"PRAGMA user_version\") &&"
      " (echo \"PRAGMA page_size=16384;\";"
      "  sqlite3 mission.sqlite .dump | sed 's/^ROLLBACK; -- due to errors$/COMMIT;/';"
      "  echo \"PRAGMA application_id=1263752278; PRAGMA user_version=$version;\") | sqlite3 readable.sqlite &&"
      " \"$0\" archive copy --from readable.sqlite --to rescued.sqlite";
  const test::CliResult rescued = test::RunCli("/bin/sh", {"-c", rescue, KESTAVON_EXE}, dir_);
  ASSERT_EQ(rescued.status, 0) << rescued.err;
  long long copied = 0;
  ASSERT_EQ(std::sscanf((rescued.out + rescued.err).c_str(), "copied %lld frames", &copied), 1) << rescued.out;
  EXPECT_GT(copied, 15000);
  EXPECT_LT(copied, 20000);
  const test::CliResult check = Run({"archive", "check", "--archive", "rescued.sqlite"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out.rfind("the archive is sound: " + std::to_string(copied) + " frames and ", 0), 0u) << check.out;
  ASSERT_EQ(Run({"archive", "add", "--archive", "rescued.sqlite", "pass.kss"}).status, 0);
  const test::CliResult whole = Run({"archive", "check", "--archive", "rescued.sqlite"});
  EXPECT_EQ(whole.out.rfind("the archive is sound: 20000 frames and ", 0), 0u) << whole.out;
}

TEST_F(ArchiveCliTest, OutOfMemoryIsSaidAndTheArchiveKeepsWhatWasCommitted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address sanitizer reserves more address space than the limit";
#endif
  const std::vector<std::string> stamps = Mission("big.kss", 150000);
  const test::CliResult starved = test::RunCli(
      "/bin/sh", {"-c", "ulimit -v 30000 && exec \"$0\" archive add --archive mission.sqlite big.kss", KESTAVON_EXE},
      dir_);
  EXPECT_EQ(starved.status, 1) << starved.err;
  EXPECT_NE(starved.err.find("kestavon: out of memory\n"), std::string::npos) << starved.err;
  long long added = -1;
  ASSERT_EQ(std::sscanf(LastLine(starved.err).c_str(), "added %lld frames", &added), 1) << starved.err;
  const std::vector<std::string> times = CheckedReceiveTimes();
  ExpectFirstPartOf(times, stamps);
}

TEST_F(ArchiveCliTest, SmallerMends) {
  Mission("pass.kss", 300);
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "pass.kss"}).status, 0);
  // A range that ends before it starts.
  for (const char* command : {"export", "passes"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> arguments = {"archive", command, "--archive", Archive(), "--from", "2026-05-02",
                                          "--to", "2026-05-01"};
    if (std::string(command) == "export") arguments.insert(arguments.end(), {"--format", "csv", "out.csv"});
    const test::CliResult refused = Run(arguments);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("kestavon archive: --from is after --to\n"), std::string::npos) << refused.err;
  }

  // A recording refused as the archive is not made.
  const test::CliResult same = Run({"--connect", "127.0.0.1:9", "--record", "r.kss", "--archive", "r.kss"});
  EXPECT_EQ(same.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "r.kss"));
}

TEST_F(ArchiveCliTest, AnAddThatWaitsForAnotherSaysSo) {
  Mission("pass.kss", 300);
  ASSERT_EQ(Run({"archive", "add", "--archive", Archive(), "pass.kss"}).status, 0);
  Mission("more.kss", 300, 9);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Archive().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string errPath = (dir_ / "wait.txt").string();
  const pid_t add = Start({"archive", "add", "--archive", Archive(), (dir_ / "more.kss").string()}, errPath);
  // Said once the add has waited 2 s, and the wait goes on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (test::Slurp(errPath).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(test::Slurp(errPath), "kestavon: waiting for another add to finish …\n");
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(Wait(add), 0) << test::Slurp(errPath);
  EXPECT_EQ(LastLine(test::Slurp(errPath)).rfind("added 300 frames", 0), 0u) << test::Slurp(errPath);
}

TEST_F(ArchiveCliTest, AStoppedAddSaysWhatItCommitted) {
  ::setenv("KESTAVON_ARCHIVE_COMMIT_MS", "20", 1);
  const std::vector<std::string> stamps = Mission("big.kss", 150000);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(Archive() + suffix);
    const std::string errPath = (dir_ / "err.txt").string();
    const pid_t add = Start({"archive", "add", "--archive", Archive(), (dir_ / "big.kss").string()}, errPath);
    // Once the add has opened the archive, a while into its reading.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(Archive()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(add, signal);
    EXPECT_EQ(Wait(add), 128 + signal);
    long long added = -1;
    ASSERT_EQ(std::sscanf(LastLine(test::Slurp(errPath)).c_str(), "added %lld frames", &added), 1)
        << test::Slurp(errPath);
    const json frames = json::parse(Run({"archive", "info", "--archive", Archive(), "--json"}).out)["frames"];
    EXPECT_EQ(added, frames["sensor"].get<long long>() + frames["power"].get<long long>() +
                         frames["beacon"].get<long long>());
    EXPECT_LT(added, 150000);
  }
  ::unsetenv("KESTAVON_ARCHIVE_COMMIT_MS");
}

}  // namespace
}  // namespace kestavon
