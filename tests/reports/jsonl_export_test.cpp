#include "reports/jsonl_export.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "decode/windows1252.h"

namespace kestavon {
namespace {

TEST(JsonlExportTest, SummaryLineListsEveryFileTheBatchReached) {
  TelemetryState state;
  FileSummary log;
  log.path = "/caps/a.log";
  log.kind = CaptureKind::ServerLog;
  log.frames = {0, 2, 10003, 1, 4};
  log.notStoredSensor = 3;
  log.unsetClock = 7;
  FileSummary kiss;
  kiss.path = "/caps/p\xE4ss.kss";  // not UTF-8
  kiss.read = false;
  kiss.error = std::make_error_code(std::errc::no_such_file_or_directory);

  std::ostringstream out;
  WriteJsonLines(state, {log, kiss}, out);

  EXPECT_EQ(out.str(),
            "{\"sensor_count\":0,\"power_count\":0,\"beacon\":\"\",\"files\":["
            "{\"path\":\"/caps/a.log\",\"reader\":\"log\",\"read\":true,"
            "\"frames\":{\"timestamp\":0,\"beacon\":2,\"sensor\":10003,\"power\":1,\"other\":4},"
            "\"not_stored\":{\"sensor\":3,\"power\":0},\"unset_clock\":7},"
            "{\"path\":\"/caps/p\xEF\xBF\xBDss.kss\",\"reader\":\"kiss\",\"read\":false,"
            "\"error\":\"No such file or directory\","
            "\"frames\":{\"timestamp\":0,\"beacon\":0,\"sensor\":0,\"power\":0,\"other\":0},"
            "\"not_stored\":{\"sensor\":0,\"power\":0},\"unset_clock\":0}]}\n");
}

// A live run's summary line, written on its own at the end: the connection
// is its one entry, and a failure the network layer words itself is told in
// those words.
TEST(JsonlExportTest, SummaryLineOfALiveRunSaysTheConnectionsOwnError) {
  TelemetryState state;
  state.SensorCount = 2;
  FileSummary tnc;
  tnc.path = "localhost:8001";
  tnc.kind = CaptureKind::Tnc;
  tnc.read = false;
  tnc.errorText = "Host not found";
  std::ostringstream out;
  WriteSummaryLine(state, {tnc}, out);
  EXPECT_EQ(out.str(),
            "{\"sensor_count\":2,\"power_count\":0,\"beacon\":\"\",\"files\":["
            "{\"path\":\"localhost:8001\",\"reader\":\"tnc\",\"read\":false,\"error\":\"Host not found\","
            "\"frames\":{\"timestamp\":0,\"beacon\":0,\"sensor\":0,\"power\":0,\"other\":0},"
            "\"not_stored\":{\"sensor\":0,\"power\":0},\"unset_clock\":0}]}\n");
}

TEST(JsonlExportTest, RecordLinesPrecedeTheSummary) {
  TelemetryState state;
  state.SensorCount = 1;
  state.SensorRecs.slot(1) = {"2016-04-03 12:00:00", "", {}};
  state.SensorRecs.slot(1).Values[0] = -1.5;
  std::ostringstream out;
  WriteJsonLines(state, {}, out);
  EXPECT_EQ(out.str(),
            "{\"list\":\"sensor\",\"index\":1,\"rx_time\":\"2016-04-03 12:00:00\",\"obc_time\":\"\","
            "\"values\":[-1.5,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,"
            "0.0,0.0,0.0,0.0]}\n"
            "{\"sensor_count\":1,\"power_count\":0,\"beacon\":\"\",\"files\":[]}\n");
}

// The record lines are assembled by hand for speed; they must stay byte for
// byte what one json object per line gives.
TEST(JsonlExportTest, RecordLinesAreExactlyTheLibrarysDump) {
  TelemetryState state;
  std::mt19937_64 random(7);
  const double special[] = {0.0,  -0.0, 1e-5, 1e15, 1e16, -1.0 / 1370, 1234.0 * 3300 / 4096, 5e-324,
                            1.7976931348623157e308, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 0.1, 123456789012345678.0};
  const std::string texts[] = {"2016-04-03 14:05:09", std::string("a\0b\x01\x1f\x7f", 6), "q\"\\/\t\r\n",
                               "\x80\xE4\xFF"};
  state.SensorCount = 300;
  for (int n = 1; n <= state.SensorCount; ++n) {
    TlmRecord& record = state.SensorRecs.slot(n);
    record.RxTime = texts[static_cast<size_t>(n) % 4];
    record.ObcTime = texts[static_cast<size_t>(n + 1) % 4];
    for (size_t i = 0; i < record.Values.size(); ++i) {
      const uint64_t bits = random();
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);  // any double, NaNs and subnormals included
      if (n % 3 == 0) value = static_cast<int16_t>(bits) * 0.0125 - 40;  // as channels give them
      if (n <= 13) value = special[static_cast<size_t>(n) - 1];
      record.Values[i] = value;
    }
  }
  state.PowerCount = 1;
  state.PowerRecs.slot(1).Values[3] = 2.5;

  std::ostringstream out;
  WriteJsonLines(state, {}, out);

  std::string expected;
  const auto add = [&expected](const RecordList& list, int count, const char* name) {
    for (int n = 1; n <= count; ++n) {
      nlohmann::ordered_json line;
      line["list"] = name;
      line["index"] = n;
      line["rx_time"] = Windows1252ToUtf8(list.at(n).RxTime);
      line["obc_time"] = Windows1252ToUtf8(list.at(n).ObcTime);
      line["values"] = list.at(n).Values;
      expected += line.dump() + "\n";
    }
  };
  add(state.SensorRecs, state.SensorCount, "sensor");
  add(state.PowerRecs, 1, "power");
  const std::string written = out.str();
  ASSERT_GT(written.size(), expected.size());
  EXPECT_EQ(written.substr(0, expected.size()), expected);
}

// A run that writes while it reads: slices written as records are stored,
// in any sizes, leave the bytes of one export at the end. A power line is
// written early only once the sensor list is full, since sensor lines come
// first.
TEST(JsonlExportTest, LinesWrittenInSlicesWhileStoringGiveTheSameExport) {
  const auto store = [](TelemetryState& state, bool sensor) {
    int count = 0;
    if (sensor) {
      count = ++state.SensorCount;
    } else {
      count = state.PowerCountValue() + 1;
      state.PowerCount = count;
    }
    TlmRecord& record = (sensor ? state.SensorRecs : state.PowerRecs).slot(count);
    record.RxTime = "2016-04-03 14:05:" + std::to_string(10 + count % 50);
    record.ObcTime = sensor ? "" : "03.04.2016";
    record.Values[static_cast<size_t>(count) % kChannelCount] = count * 0.25 - 7;
  };
  struct Case {
    const char* name;
    int sensorRecords;
    int powerRecords;
    int maxLines;  // per slice, one slice after every 97th record
    bool powerEarly;  // power lines are out before the end
  };
  const Case cases[] = {
      {"neither list full", 500, 300, 40, false},
      {"sensor list full, then power lines go out early", kRecordCapacity, 9000, 64, true},
      {"both full, slices larger than the lists", kRecordCapacity, kRecordCapacity, 50000, true},
      {"one line at a time", kRecordCapacity, 150, 1, false},
  };
  for (const Case& c : cases) {
    TelemetryState state;
    std::ostringstream streamed;
    JsonLinesWriter writer(streamed);
    bool powerBeforeSensorFull = false;
    size_t checked = 0;  // what was looked through already
    // Two sensor records to one power record, as in a capture, until a list
    // has what the case wants.
    for (int stored = 1; stored <= c.sensorRecords + c.powerRecords; ++stored) {
      const bool powerDone = state.PowerCountValue() >= c.powerRecords;
      store(state, state.SensorCount < c.sensorRecords && (stored % 3 != 0 || powerDone));
      if (stored % 97 != 0) continue;
      writer.WriteFinalLines(state, c.maxLines);
      if (state.SensorCount < kRecordCapacity && streamed.view().find("\"power\"", checked) != std::string_view::npos) {
        powerBeforeSensorFull = true;
      }
      checked = streamed.view().size();
    }
    const std::string early = streamed.str();
    EXPECT_NE(early, "") << c.name;
    EXPECT_EQ(early.find("\"power\"") != std::string::npos, c.powerEarly) << c.name;
    EXPECT_FALSE(powerBeforeSensorFull) << c.name;
    writer.Finish(state, {});
    std::ostringstream whole;
    WriteJsonLines(state, {}, whole);
    EXPECT_EQ(streamed.str(), whole.str()) << c.name;
  }
}

}  // namespace
}  // namespace kestavon
