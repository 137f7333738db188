#include "reports/jsonl_export.h"

#include <sstream>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestavon
