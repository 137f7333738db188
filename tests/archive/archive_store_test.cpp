#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "archive/archive_export.h"
#include "archive/archive_queries.h"
#include "archive/archive_time.h"
#include "archive_fixture.h"
#include "decode/frame_decoder.h"
#include "support/cli_runner.h"

namespace kestavon::test {
namespace {

using archive::FrameKind;

Bytes SensorWithGyroX(std::array<uint8_t, 6> clock, int16_t gyroX) {
  Bytes frame = SensorFrame(clock);
  PutLE(frame, 24, gyroX);
  PutLE(frame, 44, static_cast<int16_t>(gyroX / 3));
  return frame;
}

Bytes PowerWithCurrent(int16_t raw) {
  Bytes frame = PowerFrame();
  PutBE(frame, 23, raw);
  PutBE(frame, 112, static_cast<int16_t>(-raw));
  return frame;
}

// A pass as a station records it: frames before the first timestamp (no
// receive time), a power frame before any clock, a sensor frame whose clock
// is no date, bytes that need escaping, a beacon and a frame of no kind.
Bytes MixedCapture() {
  Bytes power0 = PowerWithCurrent(0x4000);
  Put(power0, 60, kiss::kFend);
  Put(power0, 61, kiss::kFesc);
  return Concat({Kiss(power0), Kiss(BeaconFrame("EARLY BEACON 12345678")),
                 Kiss(TimestampFrame(Stamp(0))), Kiss(SensorWithGyroX({16, 4, 3, 14, 5, 9}, -1)),
                 Kiss(TimestampFrame(Stamp(2))), Kiss(SensorWithGyroX({16, 4, 0, 14, 5, 9}, 77)),
                 Kiss(TimestampFrame(Stamp(4))), Kiss(PowerWithCurrent(-0x4000)),
                 Kiss(TimestampFrame(Stamp(6))), Kiss(BeaconFrame("KSTV1 \xB0" "C SUN 7.8V")),
                 Kiss(TimestampFrame(Stamp(8))), Kiss(Bytes(50, 1))});
}

using ArchiveStoreTest = ArchiveFixture;

TEST_F(ArchiveStoreTest, EachDataFrameKeepsWhatTheDecoderMadeOfIt) {
  TelemetryState state;
  const archive::AddCounts counts = Add(MixedCapture(), "/data/pass.kss", state);
  EXPECT_EQ(counts.sensor, 2);
  EXPECT_EQ(counts.power, 2);
  EXPECT_EQ(counts.beacon, 2);
  EXPECT_EQ(counts.already, 0);

  const std::vector<ArchiveRow> rows = Rows();
  ASSERT_EQ(rows.size(), 6u);
  // Frames without a receive time first, then by receive time.
  EXPECT_EQ(rows[0].rxText, "");
  EXPECT_FALSE(rows[0].rxUtc);
  EXPECT_EQ(rows[2].rxText, Stamp(0));
  EXPECT_EQ(rows[2].rxUtc, archive::ReceiveInstant(Stamp(0)));
  for (const ArchiveRow& row : rows) EXPECT_EQ(row.source, "/data/pass.kss");

  // The two early frames, told apart by their kinds here.
  const ArchiveRow& power0 = rows[0].kind == FrameKind::Power ? rows[0] : rows[1];
  const ArchiveRow& beacon0 = rows[0].kind == FrameKind::Power ? rows[1] : rows[0];
  EXPECT_EQ(power0.bytes[59], kiss::kFend);  // unescaped, from the command byte on
  EXPECT_EQ(power0.bytes.size(), static_cast<size_t>(kPowerFrameLen));
  EXPECT_FALSE(power0.obc);  // no clock decoded yet
  EXPECT_EQ(beacon0.beacon, std::string("EARLY BEACON 12345678\0", 22));  // all 22 characters

  // Records: bit for bit the values the decoder stored.
  const auto expectValues = [](const ArchiveRow& row, const TlmRecord& record, size_t count) {
    ASSERT_EQ(row.values.size(), count);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(std::memcmp(&row.values[i], &record.Values[i], sizeof(double)), 0) << i;
    }
  };
  expectValues(power0, state.PowerRecs.at(1), 13);
  EXPECT_EQ(power0.values[0], 2500);
  expectValues(rows[2], state.SensorRecs.at(1), 11);
  EXPECT_EQ(rows[2].values[0], -0.00875);
  EXPECT_EQ(archive::IsoLocal(*rows[2].obc), "2016-04-03T14:05:09");
  // A clock that is no date: no on-board time, zero values, as stored.
  EXPECT_FALSE(rows[3].obc);
  expectValues(rows[3], state.SensorRecs.at(2), 11);
  EXPECT_EQ(rows[3].values[0], 0);
  // A power frame takes the latest valid clock.
  EXPECT_EQ(rows[4].obc, rows[2].obc);
  expectValues(rows[4], state.PowerRecs.at(2), 13);
  EXPECT_EQ(rows[5].beacon, std::string("KSTV1 \xC2\xB0" "C SUN 7.8V\0\0\0\0\0", 23));  // in UTF-8
}

TEST_F(ArchiveStoreTest, AFrameIsStoredOnceWhateverAddsIt) {
  const Bytes capture = MixedCapture();
  ASSERT_EQ(Add(capture, "a.kss").Added(), 6);

  // The same capture again, and the same frames from another station's
  // recording with the same receive times: only the two frames without a
  // receive time are new, as they come from another source.
  archive::AddCounts again = Add(capture, "a.kss");
  EXPECT_EQ(again.Added(), 0);
  EXPECT_EQ(again.already, 6);
  again = Add(capture, "b.kss");
  EXPECT_EQ(again.Added(), 2);
  EXPECT_EQ(again.already, 4);
  EXPECT_EQ(Rows().size(), 8u);

  // Frames without a receive time at different places of one source are
  // different frames, even with the same bytes.
  const Bytes twice = Concat({Kiss(PowerFrame()), Kiss(PowerFrame())});
  EXPECT_EQ(Add(twice, "c.kss").Added(), 2);
  EXPECT_EQ(Add(twice, "c.kss").Added(), 0);
}

TEST_F(ArchiveStoreTest, FramesBeyondFullListsAreKeptAndTheDecoderIsUnchanged) {
  // More sensor and power frames than the lists take, each with its own
  // values and receive time.
  Bytes capture;
  const int frames = kRecordCapacity + 3;
  for (int i = 0; i < frames; ++i) {
    const auto second = static_cast<uint8_t>(i % 60);
    const Bytes parts = Concat({Kiss(TimestampFrame(Stamp(2 * i))),
                                Kiss(SensorWithGyroX({20, 1, 2, 3, static_cast<uint8_t>(i / 60 % 60), second},
                                                     static_cast<int16_t>(i))),
                                Kiss(TimestampFrame(Stamp(2 * i + 1))), Kiss(PowerWithCurrent(static_cast<int16_t>(i)))});
    capture.insert(capture.end(), parts.begin(), parts.end());
  }
  const Bytes tail = Concat({Kiss(BeaconFrame("LAST BEACON"))});
  capture.insert(capture.end(), tail.begin(), tail.end());

  TelemetryState withArchive;
  const archive::AddCounts counts = Add(capture, "big.kss", withArchive);
  EXPECT_EQ(counts.sensor, frames);
  EXPECT_EQ(counts.power, frames);

  const std::vector<ArchiveRow> rows = Rows();
  const ArchiveRow& lastSensor = rows[rows.size() - 3];
  ASSERT_EQ(lastSensor.kind, FrameKind::Sensor);
  EXPECT_EQ(lastSensor.values[0], static_cast<int16_t>(frames - 1) * 0.00875);
  EXPECT_EQ(archive::IsoLocal(*lastSensor.obc), "2020-01-02T03:46:42");
  const ArchiveRow& lastPower = rows[rows.size() - 2];
  EXPECT_EQ(lastPower.obc, lastSensor.obc);  // the clock goes on past the full list

  // The same capture without an archive: the decoder's state is the same.
  TelemetryState alone;
  FrameDecoder ctx(alone, forms);
  KissStreamReader reader(ctx);
  reader.Feed(capture);
  reader.Finish();
  EXPECT_EQ(alone.SensorCount, withArchive.SensorCount);
  EXPECT_EQ(alone.PowerCount, withArchive.PowerCount);
  EXPECT_EQ(alone.BeaconText, withArchive.BeaconText);
  EXPECT_EQ(alone.LastObcTime, withArchive.LastObcTime);
  EXPECT_EQ(alone.RxStamp, withArchive.RxStamp);
  for (int n = 1; n <= kRecordCapacity; n += 9) {
    EXPECT_EQ(alone.SensorRecs.at(n).Values, withArchive.SensorRecs.at(n).Values);
    EXPECT_EQ(alone.SensorRecs.at(n).ObcTime, withArchive.SensorRecs.at(n).ObcTime);
    EXPECT_EQ(alone.PowerRecs.at(n).RxTime, withArchive.PowerRecs.at(n).RxTime);
    EXPECT_EQ(alone.PowerRecs.at(n).Values, withArchive.PowerRecs.at(n).Values);
  }
}

TEST_F(ArchiveStoreTest, ServerLogFramesCarryTheirLineReceiveTimeAsWritten) {
  // The second in another form of the same kind of time: it comes back as written.
  const std::string log =
      LogLine(Stamp(10), SensorFrame()) + "\n" + LogLine("2026/05/01 06:00:11", PowerFrame()) + "\n";
  TelemetryState state;
  const archive::AddCounts counts = Add(Bytes(log.begin(), log.end()), "day.log", state, true);
  EXPECT_EQ(counts.Added(), 2);
  const std::vector<ArchiveRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rxText, Stamp(10));
  EXPECT_EQ(rows[1].rxText, "2026/05/01 06:00:11");
  EXPECT_EQ(rows[1].rxUtc, archive::ReceiveInstant(Stamp(11)));
  EXPECT_EQ(rows[1].bytes.size(), static_cast<size_t>(kPowerFrameLen));
}

// Files that are no archive of this program, or one it cannot take, are
// refused and left byte for byte as they were.
TEST_F(ArchiveStoreTest, FilesItCannotTakeAreRefusedAndLeftAsTheyWere) {
  const auto makeSqlite = [&](const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"text", [&] { std::ofstream(path) << "2026-05-01 06:00:00 not a database at all, just some text\n"; },
       "not an archive of this program"},
      {"foreign", [&] { makeSqlite("CREATE TABLE notes(text); INSERT INTO notes VALUES('mine')"); },
       "not an archive of this program"},
      {"newer", [&] {
         OpenForAdding();
         store.reset();
         makeSqlite("PRAGMA user_version=99; PRAGMA journal_mode=DELETE");
       },
       "newer version"},
      {"read-only", [&] {
         OpenForAdding();
         store.reset();
         ::chmod(path.c_str(), 0444);
       },
       "read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    c.make();
    const std::string before = Slurp(path);
    const auto filesBefore = std::distance(std::filesystem::directory_iterator(folder), {});
    const auto expectUnchanged = [&] {
      EXPECT_EQ(Slurp(path), before);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), filesBefore);
    };
    for (archive::OpenMode mode : {archive::OpenMode::Adding, archive::OpenMode::Reading}) {
      const archive::Status status = archive::SqliteArchiveStore::Open(path, mode, store);
      if (std::string(c.name) == "read-only" && mode == archive::OpenMode::Reading) {
        EXPECT_TRUE(status.ok()) << status.error;  // reading a read-only archive is fine
        store.reset();
        continue;
      }
      EXPECT_FALSE(store);
      EXPECT_NE(status.error.find(c.says), std::string::npos) << status.error;
      EXPECT_NE(status.error.find(path), std::string::npos) << status.error;
      expectUnchanged();
    }
    EXPECT_EQ(Slurp(path), before);
  }
}

TEST_F(ArchiveStoreTest, AFolderThatIsNotThereIsSaidSo) {
  const std::string nowhere = (folder / "none" / "a.sqlite").string();
  const archive::Status status = archive::SqliteArchiveStore::Open(nowhere, archive::OpenMode::Adding, store);
  EXPECT_FALSE(store);
  EXPECT_EQ(status.error, nowhere + ": No such file or directory; nothing was added");
}

TEST_F(ArchiveStoreTest, AnEmptyFileBecomesAnArchive) {
  std::ofstream(path).close();
  OpenForAdding();
  EXPECT_EQ(Add(MixedCapture()).Added(), 6);
}

TEST_F(ArchiveStoreTest, AGapOfMoreThanTheSettingStartsAPass) {
  // Receive times (seconds after 06:00:00): 0, 600 (same pass), 1201 (a new
  // one), 1300; and a frame without a receive time, in no pass.
  const Bytes capture = Concat({Kiss(SensorFrame()), Kiss(TimestampFrame(Stamp(0))), Kiss(SensorFrame()),
                                Kiss(TimestampFrame(Stamp(600))), Kiss(PowerFrame()),
                                Kiss(TimestampFrame(Stamp(1201))), Kiss(BeaconFrame("B")),
                                Kiss(TimestampFrame(Stamp(1300))), Kiss(SensorFrame())});
  TelemetryState state;
  Add(capture, "p.kss", state, false, "GS1");
  std::vector<archive::PassSummary> passes;
  ASSERT_TRUE(archive::FindPasses(*store, 600, {}, [&](const archive::PassSummary& p) { passes.push_back(p); }).ok());
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(archive::PassText(passes[0]),
            "1 2026-05-01T06:00:00Z 2026-05-01T06:10:00Z sensor 1, power 1, beacon 0; sources: p.kss; stations: GS1");
  EXPECT_EQ(archive::PassJson(passes[1]),
            R"({"pass":2,"start":"2026-05-01T06:20:01Z","end":"2026-05-01T06:21:40Z",)"
            R"("frames":{"sensor":1,"power":0,"beacon":1},"sources":["p.kss"],"stations":["GS1"]})");

  // A range shows the passes it overlaps, numbered as in the whole archive.
  passes.clear();
  const archive::FrameRange late{archive::ParseUserTime("2026-05-01T06:15:00Z", false), std::nullopt};
  ASSERT_TRUE(archive::FindPasses(*store, 600, late, [&](const archive::PassSummary& p) { passes.push_back(p); }).ok());
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].number, 2);

  archive::ArchiveSummary summary;
  ASSERT_TRUE(archive::Summarize(*store, 600, summary).ok());
  EXPECT_EQ(archive::InfoJson(summary, 4096),
            R"({"frames":{"sensor":3,"power":1,"beacon":1},"passes":2,"first":"2026-05-01T06:00:00Z",)"
            R"("last":"2026-05-01T06:21:40Z","stations":["GS1"],"bytes":4096,"receptions":5,"frames_by_station":{"GS1":5}})");
}

std::string Export(archive::ArchiveStore& store, const archive::ExportRequest& request) {
  std::string out;
  long long records = 0;
  const archive::Status status = archive::ExportFrames(store, request, [&](std::string_view bytes) {
    out.append(bytes);
    return true;
  }, records);
  EXPECT_TRUE(status.ok()) << status.error;
  return out;
}

TEST_F(ArchiveStoreTest, KissExportReadsBackToTheSameRecords) {
  const Bytes capture = MixedCapture();
  TelemetryState original;
  Add(capture, "a.kss", original);
  archive::ExportRequest request;
  request.format = archive::ExportFormat::Kiss;
  const std::string exported = Export(*store, request);

  TelemetryState again;
  FrameDecoder ctx(again, forms);
  KissStreamReader reader(ctx);
  reader.Feed(std::span(reinterpret_cast<const uint8_t*>(exported.data()), exported.size()));
  reader.Finish();
  ASSERT_EQ(again.SensorCount, original.SensorCount);
  ASSERT_EQ(again.PowerCount, original.PowerCount);
  EXPECT_EQ(again.BeaconText, original.BeaconText);
  for (int n = 1; n <= original.SensorCount; ++n) {
    EXPECT_EQ(again.SensorRecs.at(n).RxTime, original.SensorRecs.at(n).RxTime);
    EXPECT_EQ(again.SensorRecs.at(n).ObcTime, original.SensorRecs.at(n).ObcTime);
    EXPECT_EQ(again.SensorRecs.at(n).Values, original.SensorRecs.at(n).Values);
  }
  for (int n = 1; n <= original.PowerCountValue(); ++n) {
    EXPECT_EQ(again.PowerRecs.at(n).RxTime, original.PowerRecs.at(n).RxTime);
    EXPECT_EQ(again.PowerRecs.at(n).ObcTime, original.PowerRecs.at(n).ObcTime);
    EXPECT_EQ(again.PowerRecs.at(n).Values, original.PowerRecs.at(n).Values);
  }
}

// Frames of one receive second in an order their bytes do not have: a
// sensor frame whose clock runs backwards, the power frame after each one
// (which takes its clock), and a beacon that changes within the second.
Bytes OneDenseSecond(int second) {
  return Concat({Kiss(TimestampFrame(Stamp(second))), Kiss(BeaconFrame("KSTV1 LATER")),
                 Kiss(SensorWithGyroX({16, 4, 3, 14, 5, 9}, 1)), Kiss(PowerWithCurrent(10)),
                 Kiss(SensorWithGyroX({16, 4, 3, 14, 5, 8}, 2)), Kiss(PowerWithCurrent(5)),
                 Kiss(BeaconFrame("KSTV1 EARLIER"))});
}

TEST_F(ArchiveStoreTest, FramesOfOneSecondComeBackInTheOrderTheyArrived) {
  // Frames without a receive time come first, in their own order too.
  Add(Concat({Kiss(PowerWithCurrent(3)), Kiss(SensorWithGyroX({16, 4, 3, 14, 5, 7}, 3)),
              Kiss(PowerWithCurrent(2)), OneDenseSecond(0)}));
  // A later add's frames of the same second come after the earlier ones.
  Add(Concat({Kiss(TimestampFrame(Stamp(0))), Kiss(PowerWithCurrent(1))}));
  const std::vector<FrameKind> kinds = {FrameKind::Power,  FrameKind::Sensor, FrameKind::Power, FrameKind::Beacon,
                                        FrameKind::Sensor, FrameKind::Power,  FrameKind::Sensor, FrameKind::Power,
                                        FrameKind::Beacon, FrameKind::Power};
  const std::vector<ArchiveRow> rows = Rows();
  ASSERT_EQ(rows.size(), kinds.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].kind, kinds[i]) << i;
  EXPECT_EQ(rows[0].bytes, PowerWithCurrent(3));
  EXPECT_EQ(rows[2].bytes, PowerWithCurrent(2));
  EXPECT_EQ(rows[5].bytes, PowerWithCurrent(10));
  EXPECT_EQ(rows[9].bytes, PowerWithCurrent(1));
  EXPECT_EQ(rows[3].beacon.substr(0, 11), "KSTV1 LATER");
  EXPECT_EQ(rows[8].beacon.substr(0, 13), "KSTV1 EARLIER");
  // Each power frame keeps the clock of the sensor frame that came before it.
  EXPECT_EQ(rows[5].obc, rows[4].obc);
  EXPECT_EQ(rows[7].obc, rows[6].obc);
  EXPECT_GT(*rows[4].obc, *rows[6].obc);
  EXPECT_EQ(rows[2].obc, rows[1].obc);
  EXPECT_FALSE(rows[0].obc);
}

TEST_F(ArchiveStoreTest, AnArchiveOfTheFormerSchemaKeepsItsOrderWhenBroughtUpToDate) {
  Add(OneDenseSecond(0));
  const std::vector<ArchiveRow> before = Rows();
  store.reset();
  // The same archive as the former schema kept it: no arrival, version 2,
  // its frames in the order of their bytes.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TABLE receptions; DROP TABLE settings;"
                         " ALTER TABLE frames DROP COLUMN arrival; PRAGMA user_version=2",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(archive::SqliteArchiveStore::Open(path, archive::OpenMode::Reading, store).ok());
  std::vector<ArchiveRow> former = Rows();
  ASSERT_EQ(former.size(), before.size());
  EXPECT_NE(former[0].bytes, before[0].bytes);  // read as stored, not as arrived
  store.reset();

  // Brought up to date, it keeps that order, and frames added later to the
  // same second come after them in the order they arrive.
  Add(Concat({Kiss(TimestampFrame(Stamp(0))), Kiss(PowerWithCurrent(2)), Kiss(PowerWithCurrent(1))}));
  const std::vector<ArchiveRow> after = Rows();
  ASSERT_EQ(after.size(), former.size() + 2);
  for (size_t i = 0; i < former.size(); ++i) EXPECT_EQ(after[i].bytes, former[i].bytes) << i;
  EXPECT_EQ(after[former.size()].bytes, PowerWithCurrent(2));
  EXPECT_EQ(after[former.size() + 1].bytes, PowerWithCurrent(1));
  int64_t version = 0;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  version = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  EXPECT_EQ(version, archive::kSchemaVersion);
}

TEST_F(ArchiveStoreTest, CsvExportIsPlainCommaSeparatedUtf8) {
  Add(MixedCapture());
  archive::ExportRequest request;
  request.range.from = archive::ReceiveInstant(Stamp(0));
  std::string error;
  request.channels = *archive::ParseChannelList("0, bat temp,9", error);
  EXPECT_EQ(Export(*store, request),
            "rx_utc,list,obc_time,Gyro X (d/s),CPU Temp (C),Bat Temp (deg)\n"
            "2026-05-01T06:00:00Z,sensor,2016-04-03T14:05:09,-0.00875,0,\n"
            "2026-05-01T06:00:02Z,sensor,,0,0,\n"
            "2026-05-01T06:00:04Z,power,2016-04-03T14:05:09,,,-2559.8920000000003\n");

  // Every channel: a row has 3 + 24 fields, the other list's empty.
  request.channels.clear();
  const std::string all = Export(*store, request);
  const std::string secondLine = all.substr(all.find('\n') + 1, all.find('\n', all.find('\n') + 1) - all.find('\n') - 1);
  EXPECT_EQ(std::count(secondLine.begin(), secondLine.end(), ','), 26);
  EXPECT_EQ(secondLine.substr(secondLine.size() - 13), std::string(13, ','));
}

TEST(ChannelListTest, NumbersAndCaptions) {
  struct Case {
    const char* text;
    std::optional<std::vector<int>> channels;
  };
  const Case cases[] = {
      {"0", std::vector<int>{0}},
      {"23,11", std::vector<int>{23, 11}},
      {"Gyro X, 5v curr", std::vector<int>{0, 20}},
      {"24", std::nullopt},
      {"-1", std::nullopt},
      {"Gyro", std::nullopt},
      {"0,,1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(archive::ParseChannelList(c.text, error), c.channels) << c.text;
    EXPECT_EQ(error.empty(), c.channels.has_value()) << c.text;
  }
}

}  // namespace
}  // namespace kestavon::test
