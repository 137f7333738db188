// One capture read into the session's records and added to the archive gives
// the same instant, on-board clock and values for every record: both take
// them from the one decoding of each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive_time.h"
#include "archive_fixture.h"
#include "decode/frame_fields.h"
#include "generator/capture_writers.h"

namespace kestavon::test {
namespace {

using archive::FrameKind;

// What a record says, in a form both sides can give: list, receive instant,
// on-board clock as the session writes it, values.
using Said = std::tuple<RecordListKind, std::optional<int64_t>, std::string, std::vector<double>>;

std::vector<Said> SessionRecords(const TelemetryState& state) {
  std::vector<Said> said;
  for (const RecordListKind list : {RecordListKind::Sensor, RecordListKind::Power}) {
    const bool power = list == RecordListKind::Power;
    const int count = power ? state.PowerCountValue() : state.SensorCount;
    const long values = power ? kPowerValueCount : kSensorValueCount;
    for (int n = 1; n <= count; ++n) {
      const TlmRecord& record = (power ? state.PowerRecs : state.SensorRecs).at(n);
      said.emplace_back(list, record.RxTime.Seconds(), std::string(record.ObcTime),
                        std::vector<double>(record.Values.begin(), record.Values.begin() + values));
    }
  }
  std::sort(said.begin(), said.end());
  return said;
}

std::vector<Said> ArchiveRecords(const std::vector<ArchiveRow>& rows, const RegionalForms& forms) {
  std::vector<Said> said;
  for (const ArchiveRow& row : rows) {
    if (row.kind == FrameKind::Beacon) continue;
    // A sensor record whose clock was no date has no clock text; a power
    // record before any clock has the text of no date.
    std::string clock;
    if (row.obc || row.kind == FrameKind::Power) {
      forms.WriteGeneralDateText(row.obc ? std::optional(archive::DateTimeOf(*row.obc)) : std::nullopt, clock);
    }
    said.emplace_back(row.kind == FrameKind::Power ? RecordListKind::Power : RecordListKind::Sensor, row.rxUtc, clock,
                      row.values);
  }
  std::sort(said.begin(), said.end());
  return said;
}

Bytes SensorWithValue(std::array<uint8_t, 6> clock, int16_t value) {
  Bytes frame = SensorFrame(clock);
  PutLE(frame, 24, value);
  PutLE(frame, 40, static_cast<int16_t>(-value));
  return frame;
}

Bytes PowerWithValue(int16_t value) {
  Bytes frame = PowerFrame();
  PutBE(frame, 18, value);
  PutBE(frame, 60, static_cast<int16_t>(value * 3));
  return frame;
}

class SessionArchiveTest : public ArchiveFixture {};

TEST_F(SessionArchiveTest, EveryRecordHasTheSameInstantClockAndValuesInBoth) {
  // A KISS capture: frames before any timestamp (no receive time; a power
  // frame before any clock), a sensor frame whose clock is no date, then a
  // generated pass whose ticks put several frames under one second.
  Bytes kiss = Concat({Kiss(PowerWithValue(7)), Kiss(SensorWithValue({16, 4, 3, 14, 5, 9}, 300)),
                       Kiss(BeaconFrame("BEFORE ANY TIME")), Kiss(PowerWithValue(-9)),
                       Kiss(TimestampFrame(Stamp(1))), Kiss(SensorWithValue({16, 13, 40, 0, 0, 0}, 5)),
                       Kiss(PowerWithValue(11)), Kiss(SensorWithValue({16, 4, 3, 14, 5, 10}, -4))});
  std::ostringstream generated;
  gen::CaptureOptions options;
  options.seed = 7;
  options.frames = 300;
  gen::WriteKissCapture(generated, options);
  const std::string pass = generated.str();
  kiss.insert(kiss.end(), pass.begin(), pass.end());

  // A server log: generated lines, and frames stamped as other stations
  // write the same time (slashes, dots, a T) or not as a time at all.
  std::ostringstream logText;
  options.seed = 8;
  options.frames = 60;
  gen::WriteServerLog(logText, options);
  const std::string log = logText.str() + LogLine("2026/05/01 06:00:11", SensorWithValue({16, 4, 3, 14, 6, 0}, 12)) +
                          "\n" + LogLine("2026.05.01 06:00:11", PowerWithValue(13)) + "\n" +
                          LogLine("2026-05-01T06:00:12", PowerWithValue(14)) + "\n" +
                          LogLine("2026-05-01 25:00:00", SensorWithValue({16, 4, 3, 14, 6, 1}, 15)) + "\n";

  // The session: the readers into the decoder, nothing else listening.
  TelemetryState session;
  {
    FrameDecoder decoder(session, forms);
    KissStreamReader reader(decoder);
    reader.Feed(kiss);
    reader.Finish();
    ReadServerLogText(log, decoder);
  }
  // The archive: the same two files added as one batch.
  TelemetryState added;
  Add(kiss, "pass.kss", added);
  Add(Bytes(log.begin(), log.end()), "day.log", added, true);

  const std::vector<Said> records = SessionRecords(session);
  ASSERT_GT(session.SensorCount, 50);
  ASSERT_GT(session.PowerCountValue(), 50);
  // The cases the capture was built for are all there: records without a
  // receive instant and without a clock, records that share a second, and
  // the slashes' and the dots' second placed.
  const auto instantCount = [&](std::optional<int64_t> instant) {
    return std::count_if(records.begin(), records.end(), [&](const Said& s) { return std::get<1>(s) == instant; });
  };
  EXPECT_GE(instantCount(std::nullopt), 4);
  EXPECT_GE(instantCount(archive::ReceiveInstant(Stamp(1))), 3);
  EXPECT_GE(instantCount(archive::ReceiveInstant(Stamp(11))), 2);
  const auto clockCount = [&](const std::string& clock) {
    return std::count_if(records.begin(), records.end(), [&](const Said& s) { return std::get<2>(s) == clock; });
  };
  std::string noDate;
  forms.WriteGeneralDateText(std::nullopt, noDate);
  EXPECT_GE(clockCount(""), 1);
  EXPECT_GE(clockCount(noDate), 1);
  EXPECT_EQ(ArchiveRecords(Rows(), forms), records);
}

}  // namespace
}  // namespace kestavon::test
