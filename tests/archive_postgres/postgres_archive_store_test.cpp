// The archive on a real PostgreSQL server the test run started (see
// tests/support/postgres_server.sh), each test in a database of its own:
// the same output as the SQLite file for the same captures, writers at once,
// servers and users it must refuse, hostile names, and an outage mid-add.
#include "archive_postgres/postgres_archive_store.h"
#include "archive_postgres/postgres_schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "archive/archive_check.h"
#include "archive/archive_copy.h"
#include "archive/archive_export.h"
#include "archive/archive_queries.h"
#include "archive/archive_recorder.h"
#include "archive/sqlite/sqlite_archive_store.h"
#include "archive/archive_blocks.h"
#include "plot/archive_source.h"
#include "capture/kiss_reader.h"
#include "generator/capture_writers.h"
#include "decode/channel_table.h"
#include "decode/frame_decoder.h"
#include "decode/windows1252.h"
#include "support/frames.h"
#include "support/temp_folder.h"

namespace kestavon::archive_postgres {
namespace {

using archive::ArchiveStore;
using archive::OpenMode;
using test::Bytes;

constexpr char kPassword[] = "Sekr3t-pw";

std::string TestServerAddress() {
  std::ifstream in(KESTAVON_TEST_POSTGRES_ADDRESS_FILE);
  std::string address;
  std::getline(in, address);
  return address;
}

// Halts or resumes the test run's server.
void Server(const std::string& action) {
  const std::string command =
      std::string(KESTAVON_TEST_POSTGRES_SCRIPT) + " " + action + " " + KESTAVON_TEST_POSTGRES_ADDRESS_FILE;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A mission capture: `frames` KISS frames (half of them timestamps), each
// data frame with its own receive time; the same seed, the same frames.
Bytes Mission(uint64_t seed, int64_t frames) {
  gen::CaptureOptions options;
  options.mission = true;
  options.seed = seed;
  options.frames = frames;
  std::ostringstream out;
  gen::WriteKissCapture(out, options);
  const std::string text = out.str();
  return Bytes(text.begin(), text.end());
}

// Data frames without any receive time: told apart by source and place.
Bytes Untimed() {
  return test::Concat({test::Kiss(test::SensorFrame()), test::Kiss(test::PowerFrame()),
                       test::Kiss(test::SensorFrame()), test::Kiss(test::BeaconFrame("KESTAVON BEACON 123456"))});
}

// Data frames (with a beacon now and then) received `seconds` after
// 2026-05-01 06:00:00, an instant that begins a block of every level.
Bytes FramesAt(const std::vector<int>& seconds) {
  std::vector<Bytes> parts;
  for (const int n : seconds) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-05-01 %02d:%02d:%02d", 6 + n / 3600, n / 60 % 60, n % 60);
    parts.push_back(test::Kiss(test::TimestampFrame(stamp)));
    parts.push_back(test::Kiss(n % 3 == 0 ? test::PowerFrame() : test::SensorFrame()));
    if (n % 7 == 0) {
      parts.push_back(test::Kiss(test::TimestampFrame(stamp)));
      parts.push_back(test::Kiss(test::BeaconFrame("KESTAVON BEACON 123456")));
    }
  }
  Bytes capture;
  for (const Bytes& part : parts) capture.insert(capture.end(), part.begin(), part.end());
  return capture;
}

// Reads `capture` into `store` as `archive add` does, as one file of a batch.
// With `halfway`, called after the first half was committed.
archive::AddCounts AddCapture(ArchiveStore& store, const Bytes& capture, const std::string& source,
                              const std::string& station, archive::Status& status,
                              const std::function<void()>& halfway = {}, bool commitOften = false) {
  TelemetryState state;
  RegionalForms forms;
  archive::ArchiveRecorder recorder(store);
  if (commitOften) recorder.SetCommitInterval(std::chrono::milliseconds(0));
  recorder.BeginBatch(station, 1000);
  recorder.BeginSource(source);
  FrameDecoder decoder(state, forms);
  const ListeningTo listening(decoder, &recorder);
  KissStreamReader reader(decoder);
  if (halfway) {
    const size_t half = capture.size() / 2;
    reader.Feed(std::span<const uint8_t>(capture.data(), half));
    recorder.CommitNow();
    halfway();
    reader.Feed(std::span<const uint8_t>(capture.data() + half, capture.size() - half));
  } else {
    reader.Feed(capture);
  }
  reader.Finish();
  status = recorder.Finish();
  return recorder.Counts();
}

archive::AddCounts AddCapture(ArchiveStore& store, const Bytes& capture, const std::string& source,
                              const std::string& station = "") {
  archive::Status status;
  const archive::AddCounts counts = AddCapture(store, capture, source, station, status);
  EXPECT_TRUE(status.ok()) << status.error;
  return counts;
}

// What every reading command gives for the archive, sizes aside.
std::string Everything(ArchiveStore& store) {
  std::string all;
  for (const auto format : {archive::ExportFormat::Csv, archive::ExportFormat::Jsonl, archive::ExportFormat::Kiss}) {
    archive::ExportRequest request;
    request.format = format;
    long long records = 0;
    const archive::Status status = archive::ExportFrames(store, request, [&](std::string_view bytes) {
      all.append(bytes);
      return true;
    }, records);
    EXPECT_TRUE(status.ok()) << status.error;
    all += "\n-- " + std::to_string(records) + " records\n";
  }
  archive::ArchiveSummary summary;
  const archive::Status summarized = archive::Summarize(store, archive::kDefaultPassGapSeconds, summary);
  EXPECT_TRUE(summarized.ok()) << summarized.error;
  all += archive::InfoText(summary, 0) + archive::InfoJson(summary, 0) + "\n";
  const archive::Status passes = archive::FindPasses(store, archive::kDefaultPassGapSeconds, {},
                                                     [&](const archive::PassSummary& pass) {
                                                       all += archive::PassText(pass) + "\n";
                                                     });
  EXPECT_TRUE(passes.ok()) << passes.error;
  const archive::CheckCounts checked = archive::CheckArchive(store, [&](const std::string& problem) {
    all += "problem: " + problem + "\n";
  });
  all += "checked " + std::to_string(checked.frames) + " frames, " + std::to_string(checked.blocks) + " blocks, " +
         std::to_string(checked.problems) + " problems\n";
  return all;
}

long long FramesIn(ArchiveStore& store) {
  long long frames = 0;
  const archive::Status status = store.Scan({}, [&](const archive::StoredFrame&) {
    ++frames;
    return true;
  });
  EXPECT_TRUE(status.ok()) << status.error;
  return frames;
}

// A database of the test's own on the run's server, dropped at the end.
class PostgresArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = TestServerAddress();
    ASSERT_FALSE(server_.empty()) << "the test run's PostgreSQL server did not start";
    std::string error;
    admin_ = Connection::Open(server_, error);
    ASSERT_TRUE(admin_) << error;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    database_ = "t_" + std::string(test->name());
    for (char& c : database_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    admin_->Run("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    const Result made = admin_->Run("CREATE DATABASE " + database_);
    ASSERT_TRUE(made.Ok()) << made.Error();
    address_ = AddressOf(database_);
    folder_ = test::MakeTempFolder("kestavon-pg-archive-");
  }
  void TearDown() override {
    if (admin_) admin_->Run("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    std::filesystem::remove_all(folder_);
  }

  // The run's server address with another database (and user).
  std::string AddressOf(const std::string& database, const std::string& userAndPassword = "") const {
    std::string address = server_;
    const size_t path = address.find(":///") + 4;
    address.replace(path, address.find('?') - path, database);
    if (!userAndPassword.empty()) address.replace(address.find("user=kestavon"), 13, userAndPassword);
    return address;
  }

  std::unique_ptr<ArchiveStore> OpenPg(OpenMode mode = OpenMode::Adding, const std::string& address = "") {
    std::unique_ptr<ArchiveStore> store;
    const archive::Status status = PostgresArchiveStore::Open(address.empty() ? address_ : address, mode, store);
    EXPECT_TRUE(status.ok()) << status.error;
    return store;
  }
  std::unique_ptr<ArchiveStore> OpenSqlite() {
    std::unique_ptr<archive::SqliteArchiveStore> store;
    const archive::Status status =
        archive::SqliteArchiveStore::Open((folder_ / "archive.sqlite").string(), OpenMode::Adding, store);
    EXPECT_TRUE(status.ok()) << status.error;
    return store;
  }
  // A statement in the test's database as its owner.
  Result InDatabase(const std::string& sql) {
    std::string error;
    const std::unique_ptr<Connection> db = Connection::Open(address_, error);
    EXPECT_TRUE(db) << error;
    return db ? db->Run(sql) : Result();
  }

  std::string server_;
  std::string database_;
  std::string address_;
  std::filesystem::path folder_;
  std::unique_ptr<Connection> admin_;
};

TEST_F(PostgresArchiveTest, TheSameCapturesGiveTheSameOutputAsTheSqliteFile) {
  const std::unique_ptr<ArchiveStore> pg = OpenPg();
  const std::unique_ptr<ArchiveStore> lite = OpenSqlite();
  ASSERT_TRUE(pg && lite);
  const Bytes first = Mission(1, 3000);
  const Bytes second = Mission(2, 2000);  // other frames, in part at the same instants
  struct Step {
    const Bytes* capture;
    const char* source;
    const char* station;
  };
  const Bytes untimed = Untimed();
  const Step steps[] = {{&first, "/data/a.kss", "north"}, {&second, "/data/b.kss", ""},
                        {&first, "/data/a-again.kss", "south"},  // every frame already there
                        {&untimed, "/data/untimed.kss", "north"}, {&untimed, "/data/untimed.kss", "north"}};
  for (const Step& step : steps) {
    const archive::AddCounts onPg = AddCapture(*pg, *step.capture, step.source, step.station);
    const archive::AddCounts onLite = AddCapture(*lite, *step.capture, step.source, step.station);
    EXPECT_EQ(onPg.sensor, onLite.sensor) << step.source;
    EXPECT_EQ(onPg.power, onLite.power) << step.source;
    EXPECT_EQ(onPg.beacon, onLite.beacon) << step.source;
    EXPECT_EQ(onPg.already, onLite.already) << step.source;
  }
  const std::string expected = Everything(*lite);
  ASSERT_NE(expected.find("north"), std::string::npos);
  EXPECT_EQ(Everything(*pg), expected);
  // A reader of its own sees the same.
  const std::unique_ptr<ArchiveStore> reader = OpenPg(OpenMode::Reading);
  ASSERT_TRUE(reader);
  EXPECT_EQ(Everything(*reader), expected);

  // The blocks too, each one (the plots read them).
  for (int level = 0; level < archive::kBlockLevels; ++level) {
    std::vector<archive::Block> fromLite, fromPg;
    ASSERT_TRUE(lite->ScanBlocks(level, {}, std::nullopt, [&](const archive::Block& b) {
      fromLite.push_back(b);
      return true;
    }).ok());
    ASSERT_TRUE(pg->ScanBlocks(level, {}, std::nullopt, [&](const archive::Block& b) {
      fromPg.push_back(b);
      return true;
    }).ok());
    EXPECT_FALSE(fromPg.empty());
    EXPECT_TRUE(fromPg == fromLite) << "level " << level;
  }
}

TEST_F(PostgresArchiveTest, EachFrameIsKeptOnceWhateverItsReceiveTimeSaysInOneCommitOrAcrossThem) {
  using test::Kiss;
  using test::TimestampFrame;
  const Bytes sensor = test::SensorFrame();
  // A frame twice under one receive time is one frame; under a receive text
  // that is no date, and with no receive time at all, too.
  const Bytes timed = test::Concat({Kiss(TimestampFrame("2026-05-01 06:01:00")), Kiss(sensor), Kiss(sensor),
                                    Kiss(test::PowerFrame()), Kiss(TimestampFrame("2026-05-01 06:01:00")),
                                    Kiss(sensor), Kiss(TimestampFrame("2026-05-01 06:01:02")), Kiss(sensor)});
  const Bytes noDate = test::Concat({Kiss(TimestampFrame("no date, no time..")), Kiss(sensor), Kiss(sensor),
                                     Kiss(TimestampFrame("another odd stamp!")), Kiss(sensor)});
  const Bytes untimed = Untimed();
  for (const bool commitOften : {false, true}) {
    SCOPED_TRACE(commitOften ? "a commit per frame" : "one commit");
    TearDown();
    SetUp();
    const std::unique_ptr<ArchiveStore> pg = OpenPg();
    const std::unique_ptr<ArchiveStore> lite = OpenSqlite();
    ASSERT_TRUE(pg && lite);
    for (const Bytes* capture : {&timed, &noDate, &untimed, &timed, &noDate, &untimed}) {
      archive::Status onPgStatus, onLiteStatus;
      const archive::AddCounts onPg = AddCapture(*pg, *capture, "/data/c.kss", "north", onPgStatus, {}, commitOften);
      const archive::AddCounts onLite =
          AddCapture(*lite, *capture, "/data/c.kss", "north", onLiteStatus, {}, commitOften);
      ASSERT_TRUE(onPgStatus.ok() && onLiteStatus.ok()) << onPgStatus.error << onLiteStatus.error;
      EXPECT_EQ(std::tie(onPg.sensor, onPg.power, onPg.beacon, onPg.already),
                std::tie(onLite.sensor, onLite.power, onLite.beacon, onLite.already));
    }
    EXPECT_EQ(FramesIn(*pg), 9);  // timed 3 (two sensor, a power), no date 2, untimed 4
    EXPECT_EQ(Everything(*pg), Everything(*lite));
  }
}

TEST_F(PostgresArchiveTest, FramesOfACrowdedSecondAreEachKeptOnce) {
  // A capture whose frames all carry one receive time: many frames of one
  // instant, some of them twice.
  const auto crowded = [](int from, int count, int again) {
    Bytes capture = test::Kiss(test::TimestampFrame("2026-05-01 06:01:40"));
    const auto sensor = [](int n) {
      return test::Kiss(test::SensorFrame({16, 4, 3, static_cast<uint8_t>(n / 3600), static_cast<uint8_t>(n / 60 % 60),
                                           static_cast<uint8_t>(n % 60)}));
    };
    for (int n = from; n < from + count; ++n) {
      const Bytes frame = sensor(n);
      capture.insert(capture.end(), frame.begin(), frame.end());
    }
    for (int n = from; n < from + again; ++n) {
      const Bytes frame = sensor(n);
      capture.insert(capture.end(), frame.begin(), frame.end());
    }
    return capture;
  };
  const std::unique_ptr<ArchiveStore> pg = OpenPg();
  const std::unique_ptr<ArchiveStore> lite = OpenSqlite();
  ASSERT_TRUE(pg && lite);
  struct Step {
    Bytes capture;
    bool commitOften;  // commits of one frame each meet more of the archive's frames of that second than they hold
  };
  const Step steps[] = {{crowded(0, 1200, 40), false}, {crowded(1195, 10, 3), true}};
  for (const Step& step : steps) {
    archive::Status onPgStatus, onLiteStatus;
    const archive::AddCounts onPg = AddCapture(*pg, step.capture, "/data/c.kss", "north", onPgStatus, {}, step.commitOften);
    const archive::AddCounts onLite =
        AddCapture(*lite, step.capture, "/data/c.kss", "north", onLiteStatus, {}, step.commitOften);
    ASSERT_TRUE(onPgStatus.ok() && onLiteStatus.ok()) << onPgStatus.error << onLiteStatus.error;
    EXPECT_EQ(std::tie(onPg.sensor, onPg.already), std::tie(onLite.sensor, onLite.already));
  }
  EXPECT_EQ(FramesIn(*pg), 1205);
  EXPECT_EQ(Everything(*pg), Everything(*lite));
}

TEST_F(PostgresArchiveTest, AStationsReceptionIsKeptOnceWhicheverFrameItNowBelongsTo) {
  // A beacon the satellite repeats: the same bytes at the instants given.
  const auto beacons = [](std::initializer_list<const char*> stamps) {
    Bytes capture;
    for (const char* stamp : stamps) {
      for (const Bytes& part : {test::Kiss(test::TimestampFrame(stamp)),
                                test::Kiss(test::BeaconFrame("KESTAVON BEACON 123456"))}) {
        capture.insert(capture.end(), part.begin(), part.end());
      }
    }
    return capture;
  };
  // x has two frames; n's reception lies between them and goes to the
  // earlier; y, having both, makes a frame of its own at n's instant; n
  // adding again must find its reception with the first frame, not take
  // y's frame as a new one to receive.
  struct Step {
    Bytes capture;
    const char* station;
  };
  const Step steps[] = {
      {beacons({"2026-05-01 06:01:40", "2026-05-01 06:01:50"}), "x"},
      {beacons({"2026-05-01 06:01:45"}), "n"},
      {beacons({"2026-05-01 06:01:40", "2026-05-01 06:01:50", "2026-05-01 06:01:45"}), "y"},
      {beacons({"2026-05-01 06:01:45"}), "n"},
  };
  const std::unique_ptr<ArchiveStore> pg = OpenPg();
  const std::unique_ptr<ArchiveStore> lite = OpenSqlite();
  ASSERT_TRUE(pg && lite);
  for (const Step& step : steps) {
    const archive::AddCounts onPg = AddCapture(*pg, step.capture, "/data/b.kss", step.station);
    const archive::AddCounts onLite = AddCapture(*lite, step.capture, "/data/b.kss", step.station);
    EXPECT_EQ(std::tie(onPg.beacon, onPg.already), std::tie(onLite.beacon, onLite.already)) << step.station;
  }
  long long onPg = 0, onLite = 0;
  ASSERT_TRUE(pg->FurtherReceptions(onPg).ok());
  ASSERT_TRUE(lite->FurtherReceptions(onLite).ok());
  EXPECT_EQ(onPg, onLite);
  EXPECT_EQ(onPg, 3);  // n's at :45 and y's at :40 and :50
  EXPECT_EQ(Everything(*pg), Everything(*lite));
}

TEST_F(PostgresArchiveTest, AnArchiveOfThePreviousSchemaIsReadAsItIsAndBroughtUpWhenAddedTo) {
  const Bytes mission = Mission(3, 600);
  const Bytes untimed = Untimed();
  {
    const std::unique_ptr<ArchiveStore> store = OpenPg();
    ASSERT_TRUE(store);
    AddCapture(*store, mission, "/a.kss", "north");
    AddCapture(*store, untimed, "/u.kss", "north");
  }
  constexpr int top = archive::kBlockLevels - 1;
  const auto coarsest = [&](ArchiveStore& store) {
    std::vector<archive::Block> blocks;
    EXPECT_TRUE(store.ScanBlocks(top, {}, std::nullopt, [&](const archive::Block& block) {
      blocks.push_back(block);
      return true;
    }).ok());
    return blocks;
  };
  std::vector<archive::Block> made;
  {
    const std::unique_ptr<ArchiveStore> reader = OpenPg(OpenMode::Reading);
    ASSERT_TRUE(reader);
    made = coarsest(*reader);
    ASSERT_FALSE(made.empty());
  }
  // The previous version kept a frame's identity as the frames' key, and
  // kept no blocks of the coarsest level.
  for (const char* step : {"DROP INDEX kestavon.frames_in_order", "DROP INDEX kestavon.frames_by_origin",
                           "DROP INDEX kestavon.batches_by_station",
                           "ALTER TABLE kestavon.frames ADD PRIMARY KEY (rx_utc, rx, bytes, origin)",
                           "DELETE FROM kestavon.blocks WHERE level = 2",
                           "UPDATE kestavon.archive SET schema_version = 2"}) {
    ASSERT_TRUE(InDatabase(step).Ok()) << step;
  }
  const auto version = [&] { return InDatabase("SELECT schema_version FROM kestavon.archive").Int(0, 0); };
  std::string expected;
  std::vector<archive::Block> merged;
  {
    const std::unique_ptr<ArchiveStore> reader = OpenPg(OpenMode::Reading);
    ASSERT_TRUE(reader);
    expected = Everything(*reader);
    // Read as it is, the coarsest blocks are those of the level below merged.
    merged = coarsest(*reader);
    ASSERT_EQ(merged.size(), made.size());
    for (size_t i = 0; i < merged.size(); ++i) {
      EXPECT_EQ(std::tie(merged[i].kind, merged[i].index, merged[i].count, merged[i].firstTime, merged[i].lastTime),
                std::tie(made[i].kind, made[i].index, made[i].count, made[i].firstTime, made[i].lastTime));
    }
  }
  EXPECT_EQ(version(), 2);  // reading changes nothing
  EXPECT_EQ(InDatabase("SELECT count(*) FROM kestavon.blocks WHERE level = 2").Int(0, 0), 0);

  const std::unique_ptr<ArchiveStore> writer = OpenPg();
  ASSERT_TRUE(writer);
  EXPECT_EQ(version(), kPostgresSchemaVersion);
  EXPECT_EQ(InDatabase("SELECT count(*) FROM pg_constraint WHERE conname = 'frames_pkey'").Int(0, 0), 0);
  EXPECT_EQ(InDatabase("SELECT count(*) FROM kestavon.blocks WHERE level = 2").Int(0, 0),
            static_cast<int64_t>(merged.size()));
  EXPECT_TRUE(coarsest(*writer) == merged);
  EXPECT_EQ(InDatabase("SELECT count(*) FROM pg_indexes WHERE schemaname = 'kestavon'"
                       " AND indexname IN ('frames_in_order', 'frames_by_origin', 'batches_by_station')")
                .Int(0, 0),
            3);
  const archive::AddCounts again = AddCapture(*writer, mission, "/a.kss", "north");
  const archive::AddCounts untimedAgain = AddCapture(*writer, untimed, "/u.kss", "north");
  EXPECT_EQ(again.sensor + again.power + again.beacon + untimedAgain.sensor + untimedAgain.power + untimedAgain.beacon,
            0);
  EXPECT_GT(again.already, 0);
  EXPECT_EQ(untimedAgain.already, 4);
  EXPECT_EQ(Everything(*writer), expected);
}

TEST_F(PostgresArchiveTest, EightWritersAtOnceStoreEveryFrameOnceAndCountItOnce) {
  constexpr int kWriters = 8;
  std::vector<Bytes> captures;
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    // Each pass's beacons say which it is: frames of the same bytes from two
    // passes would be one frame when two stations heard them at nearly the
    // same time, and how many frames there are would depend on who added first.
    Bytes capture = Mission(seed, 1200);
    const std::string_view mark = "KSTV1";
    for (auto at = capture.begin(); (at = std::search(at, capture.end(), mark.begin(), mark.end())) != capture.end();) {
      at[4] = static_cast<uint8_t>('0' + seed);
      at += static_cast<std::ptrdiff_t>(mark.size());
    }
    captures.push_back(std::move(capture));
  }
  // Each writer adds two captures; each capture is added by four writers,
  // each a station of its own: every frame is received four times.
  std::vector<archive::AddCounts> counts(kWriters);
  std::vector<std::string> errors(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      std::unique_ptr<ArchiveStore> store;
      archive::Status status = PostgresArchiveStore::Open(address_, OpenMode::Adding, store);
      for (int c = 0; status.ok() && c < 2; ++c) {
        const size_t capture = static_cast<size_t>(w + c) % captures.size();
        const archive::AddCounts added = AddCapture(*store, captures[capture], "/station" + std::to_string(w),
                                                    "station" + std::to_string(w), status, {}, true);
        counts[static_cast<size_t>(w)].sensor += added.sensor;
        counts[static_cast<size_t>(w)].power += added.power;
        counts[static_cast<size_t>(w)].beacon += added.beacon;
        counts[static_cast<size_t>(w)].already += added.already;
      }
      errors[static_cast<size_t>(w)] = status.error;
    });
  }
  for (std::thread& writer : writers) writer.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");

  // What one writer alone makes of the four captures.
  const std::unique_ptr<ArchiveStore> lite = OpenSqlite();
  long long distinct = 0;
  for (size_t c = 0; c < captures.size(); ++c) distinct += AddCapture(*lite, captures[c], "/one").Added();
  ASSERT_GT(distinct, 2000);

  // Each capture was offered four times.
  long long inCaptures = 0;
  for (const Bytes& capture : captures) {
    const archive::AddCounts again = AddCapture(*lite, capture, "/two");
    EXPECT_EQ(again.Added(), 0);
    inCaptures += again.already;
  }
  long long added = 0, already = 0;
  for (const archive::AddCounts& c : counts) {
    added += c.Added();
    already += c.already;
  }
  EXPECT_EQ(added, distinct);
  EXPECT_EQ(added + already, 4 * inCaptures);
  const std::unique_ptr<ArchiveStore> pg = OpenPg(OpenMode::Reading);
  EXPECT_EQ(FramesIn(*pg), distinct);
  // Every block counts each frame once.
  long long inBlocks = 0;
  ASSERT_TRUE(pg->ScanBlocks(0, {}, std::nullopt, [&](const archive::Block& b) {
    inBlocks += b.count;
    return true;
  }).ok());
  EXPECT_EQ(inBlocks, distinct);
  archive::ArchiveSummary summary;
  ASSERT_TRUE(archive::Summarize(*pg, archive::kDefaultPassGapSeconds, summary).ok());
  EXPECT_EQ(summary.receptions, 4 * distinct);
  ASSERT_EQ(summary.framesByStation.size(), static_cast<size_t>(kWriters));
  long long heard = 0;
  for (const auto& [station, frames] : summary.framesByStation) heard += frames;
  EXPECT_EQ(heard, 4 * distinct);
  const archive::CheckCounts checked = archive::CheckArchive(*pg, [](const std::string& problem) { ADD_FAILURE() << problem; });
  EXPECT_EQ(checked.problems, 0);
}

TEST_F(PostgresArchiveTest, WhatItMustNotUseIsRefusedAndLeftAsItWas) {
  // An archive with frames, for the roles that may not change it.
  {
    const std::unique_ptr<ArchiveStore> store = OpenPg();
    ASSERT_TRUE(store);
    AddCapture(*store, Mission(1, 200), "/a.kss");
  }
  const std::string reader = "reader_" + database_;
  admin_->Run("DROP ROLE IF EXISTS " + reader);
  ASSERT_TRUE(admin_->Run("CREATE ROLE " + reader + " LOGIN PASSWORD '" + kPassword + "'").Ok());
  ASSERT_TRUE(InDatabase("GRANT USAGE ON SCHEMA kestavon TO " + reader).Ok());
  ASSERT_TRUE(InDatabase("GRANT SELECT ON ALL TABLES IN SCHEMA kestavon TO " + reader).Ok());
  const std::string readerAddress = AddressOf(database_, "user=" + reader + "&password=" + kPassword);

  // Other tables and no archive; an archive of a newer version.
  const std::string other = "other_" + database_;
  admin_->Run("DROP DATABASE IF EXISTS " + other);
  ASSERT_TRUE(admin_->Run("CREATE DATABASE " + other).Ok());
  std::string error;
  {
    const std::unique_ptr<Connection> db = Connection::Open(AddressOf(other), error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->Run("CREATE TABLE invoices(id integer)").Ok());
  }
  const std::string newer = "newer_" + database_;
  admin_->Run("DROP DATABASE IF EXISTS " + newer);
  ASSERT_TRUE(admin_->Run("CREATE DATABASE " + newer).Ok());
  {
    std::unique_ptr<ArchiveStore> made;
    ASSERT_TRUE(PostgresArchiveStore::Open(AddressOf(newer), OpenMode::Adding, made).ok());
    const std::unique_ptr<Connection> db = Connection::Open(AddressOf(newer), error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->Run("UPDATE kestavon.archive SET schema_version = schema_version + 1").Ok());
  }

  struct Case {
    std::string address;
    OpenMode mode;
    const char* says;
  };
  const Case cases[] = {
      {AddressOf(database_, "user=" + reader + "&password=wrong-" + kPassword), OpenMode::Reading,
       "password authentication failed"},
      {AddressOf("no_such_database"), OpenMode::Reading, "does not exist"},
      {AddressOf(other), OpenMode::Adding, "not an archive of this program (the database holds other tables)"},
      {AddressOf(other), OpenMode::Reading, "not an archive of this program"},
      {AddressOf(newer), OpenMode::Adding, "made by a newer version of the program"},
      {AddressOf(newer), OpenMode::Reading, "made by a newer version of the program"},
      {readerAddress, OpenMode::Adding, "the archive is read-only for this user; nothing was added"},
      {"postgresql://" + reader + ":" + kPassword + "@/" + database_ + "?host=/nonexistent-folder", OpenMode::Adding,
       "cannot connect to"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ArchiveStore> store;
    const archive::Status status = PostgresArchiveStore::Open(c.address, c.mode, store);
    EXPECT_FALSE(status.ok()) << c.says;
    EXPECT_FALSE(store) << c.says;
    EXPECT_NE(status.error.find(c.says), std::string::npos) << status.error;
    EXPECT_EQ(status.error.find(kPassword), std::string::npos) << status.error;
  }

  // Nothing changed: the other database has only its table, the newer
  // archive keeps its version, and the archive its frames.
  {
    const std::unique_ptr<Connection> db = Connection::Open(AddressOf(other), error);
    ASSERT_TRUE(db) << error;
    const Result tables = db->Run("SELECT count(*) FROM pg_tables WHERE schemaname NOT IN ('pg_catalog', 'information_schema')");
    EXPECT_EQ(tables.Int(0, 0), 1);
    EXPECT_EQ(db->Run("SELECT to_regnamespace('kestavon') IS NULL").Text(0, 0), "t");
  }
  {
    const std::unique_ptr<Connection> db = Connection::Open(AddressOf(newer), error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->Run("SELECT schema_version FROM kestavon.archive").Int(0, 0), kPostgresSchemaVersion + 1);
  }
  // The read-only role reads all there is.
  const std::unique_ptr<ArchiveStore> owner = OpenPg(OpenMode::Reading);
  const std::unique_ptr<ArchiveStore> readOnly = OpenPg(OpenMode::Reading, readerAddress);
  ASSERT_TRUE(owner && readOnly);
  EXPECT_GT(FramesIn(*owner), 0);
  EXPECT_EQ(Everything(*readOnly), Everything(*owner));

  admin_->Run("DROP DATABASE IF EXISTS " + other + " WITH (FORCE)");
  admin_->Run("DROP DATABASE IF EXISTS " + newer + " WITH (FORCE)");
  admin_->Run("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
  admin_->Run("DROP ROLE IF EXISTS " + reader);
}

TEST_F(PostgresArchiveTest, HostileNamesAreStoredAsDataAndReadBackAsGiven) {
  const std::string hostile[] = {
      "'); DROP TABLE kestavon.frames; --",
      std::string("station \xff\xfe\xc3(", 13),
      std::string("src\0\\\t\"x\"", 10),
  };
  const std::unique_ptr<ArchiveStore> store = OpenPg();
  ASSERT_TRUE(store);
  int64_t second = 0;
  // Each station's own frame (other bytes: frames of one transmission
  // heard by several stations are one frame), and then a reception of the
  // first station's frame by each of the others.
  const auto add = [&](const std::string& name, uint8_t which) {
    Bytes frame = test::SensorFrame();
    frame[10] = which;
    ASSERT_TRUE(store->BeginBatch(name, 1000).ok());
    ASSERT_TRUE(store->BeginSource(name + "/capture").ok());
    archive::ArchivedFrame add;
    const std::string stamp = "2026-05-01 06:00:0" + std::to_string(second);
    add.rxText = stamp;
    add.rxUtc = 1777615200 + second++;
    add.bytes = std::span<const uint8_t>(frame.data() + 1, frame.size() - 1);
    add.kind = archive::FrameKind::Beacon;
    add.beaconUtf8 = name;
    bool added = false;
    ASSERT_TRUE(store->Add(add, added).ok());
    const archive::Status committed = store->Commit();
    ASSERT_TRUE(committed.ok()) << committed.error;
  };
  for (size_t i = 0; i < std::size(hostile); ++i) add(hostile[i], static_cast<uint8_t>(i));
  add(hostile[1], 0);
  add(hostile[2], 0);
  std::vector<std::string> stations, sources;
  ASSERT_TRUE(store->Stations(stations).ok());
  ASSERT_TRUE(store->Sources(sources).ok());
  std::set<std::string> wantStations(std::begin(hostile), std::end(hostile));
  std::set<std::string> wantSources;
  for (const std::string& name : hostile) wantSources.insert(name + "/capture");
  EXPECT_EQ(std::set<std::string>(stations.begin(), stations.end()), wantStations);
  EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()), wantSources);
  size_t read = 0;
  ASSERT_TRUE(store->Scan({}, [&](const archive::StoredFrame& f) {
    EXPECT_EQ(f.beaconUtf8, hostile[read]);
    EXPECT_EQ(f.source, hostile[read] + "/capture");
    EXPECT_EQ(f.station, hostile[read]);
    const std::set<std::string> heardBy(f.stations.begin(), f.stations.end());
    EXPECT_EQ(heardBy, read == 0 ? wantStations : std::set<std::string>{hostile[read]});
    ++read;
    return true;
  }).ok());
  EXPECT_EQ(read, std::size(hostile));
  EXPECT_EQ(InDatabase("SELECT count(*) FROM kestavon.frames").Int(0, 0), 3);
  EXPECT_EQ(InDatabase("SELECT count(*) FROM kestavon.receptions").Int(0, 0), 2);
}

TEST_F(PostgresArchiveTest, TheChannelValuesViewGivesEachRecordsChannelsWithItsStations) {
  const std::unique_ptr<ArchiveStore> store = OpenPg();
  ASSERT_TRUE(store);
  // Values whose decoding from the stored bytes a mistake would show: signs,
  // fractions, a subnormal, a negative zero, the largest and smallest scales.
  const std::vector<double> sensor = {1.5, -2.25, 0.1, 4.9e-320, -0.0, 123456.789, 1e300, -1e-5, 3, -4, 2.2250738585072014e-308};
  std::vector<double> power(13);
  for (size_t i = 0; i < power.size(); ++i) power[i] = -1000.0 / static_cast<double>(i + 3);
  const auto add = [&](const std::string& station, int64_t second, uint8_t which, const std::vector<double>& values) {
    Bytes frame = test::SensorFrame();
    frame[10] = which;
    const std::string stamp = "2026-05-01 06:00:0" + std::to_string(second);
    archive::ArchivedFrame added;
    added.rxText = stamp;
    added.rxUtc = 1777615200 + second;
    added.bytes = frame;
    added.kind = values.size() == 11 ? archive::FrameKind::Sensor : archive::FrameKind::Power;
    added.values = values;
    bool wasAdded = false;
    ASSERT_TRUE(store->BeginBatch(station, 1000).ok());
    ASSERT_TRUE(store->BeginSource("/" + station).ok());
    ASSERT_TRUE(store->Add(added, wasAdded).ok());
    const archive::Status committed = store->Commit();
    ASSERT_TRUE(committed.ok()) << committed.error;
  };
  add("north", 0, 1, sensor);
  add("south, \"far\"", 3, 1, sensor);  // the same frame, heard again
  add("south, \"far\"", 1, 2, power);
  const Result rows = InDatabase(
      "SELECT extract(epoch FROM time)::bigint, array_length(stations, 1), stations[1], stations[2], channel, caption,"
      " unit, value FROM kestavon.channel_values ORDER BY time, channel");
  ASSERT_TRUE(rows.Ok()) << rows.Error();
  ASSERT_EQ(rows.Rows(), 24);
  for (int row = 0; row < rows.Rows(); ++row) {
    SCOPED_TRACE(row);
    const bool isSensor = row < 11;
    const int channel = row;
    EXPECT_EQ(rows.Text(row, 0), std::to_string(1777615200 + (isSensor ? 0 : 1)));
    EXPECT_EQ(rows.Text(row, 1), isSensor ? "2" : "1");
    EXPECT_EQ(rows.Text(row, 2), isSensor ? "north" : "south, \"far\"");
    EXPECT_EQ(rows.Text(row, 3), isSensor ? "south, \"far\"" : "");
    EXPECT_EQ(rows.Text(row, 4), std::to_string(channel));
    std::string_view caption = Channel(channel).caption;
    while (caption.ends_with(' ')) caption.remove_suffix(1);
    EXPECT_EQ(rows.Text(row, 5), Windows1252ToUtf8(caption));
    EXPECT_EQ(rows.Text(row, 6), Windows1252ToUtf8(Channel(channel).unit));
    const double want = isSensor ? sensor[static_cast<size_t>(row)] : power[static_cast<size_t>(row - 11)];
    const double got = std::strtod(std::string(rows.Text(row, 7)).c_str(), nullptr);
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << rows.Text(row, 7) << " for " << want;
  }
}

TEST_F(PostgresArchiveTest, AnOutageMidAddFailsWithTheReasonAndARerunCompletesIt) {
  const Bytes capture = Mission(5, 4000);
  archive::AddCounts committed;
  {
    std::unique_ptr<ArchiveStore> store = OpenPg();
    ASSERT_TRUE(store);
    archive::Status status;
    committed = AddCapture(*store, capture, "/a.kss", "north", status, [] { Server("halt"); });
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.error.rfind(AddressForMessages(address_) + ": cannot write to the archive: ", 0), 0) << status.error;
    EXPECT_GT(status.error.size(), AddressForMessages(address_).size() + 32) << "no reason given";
    Server("resume");
  }
  // What the failed run said it added is there, and nothing of what it did not.
  const long long before = committed.Added();
  EXPECT_GT(before, 0);
  {
    const std::unique_ptr<ArchiveStore> reader = OpenPg(OpenMode::Reading);
    ASSERT_TRUE(reader);
    EXPECT_EQ(FramesIn(*reader), before);
  }
  // Again, in full: the rest goes in, and the archive is as if all went in once.
  const std::unique_ptr<ArchiveStore> store = OpenPg();
  ASSERT_TRUE(store);
  const archive::AddCounts rerun = AddCapture(*store, capture, "/a.kss", "north");
  EXPECT_EQ(rerun.already, before);
  const std::unique_ptr<ArchiveStore> lite = OpenSqlite();
  const archive::AddCounts once = AddCapture(*lite, capture, "/a.kss", "north");
  EXPECT_EQ(rerun.Added() + before, once.Added());
  const std::string onPg = Everything(*store);
  EXPECT_EQ(onPg, Everything(*lite));
}

TEST_F(PostgresArchiveTest, CopyTakesEveryFrameTheOtherLacksEitherWayAndKeepsTheOutput) {
  const std::unique_ptr<ArchiveStore> station = OpenSqlite();
  ASSERT_TRUE(station);
  AddCapture(*station, Mission(1, 3000), "/data/a.kss", "north");
  AddCapture(*station, Mission(2, 2000), "/data/b.kss", "south");
  AddCapture(*station, Untimed(), "/data/untimed.kss", "north");
  const long long held = FramesIn(*station);

  const std::unique_ptr<ArchiveStore> shared = OpenPg();
  ASSERT_TRUE(shared);
  archive::AddCounts copied;
  archive::Status status = archive::CopyFrames(*station, *shared, 2000, copied);
  ASSERT_TRUE(status.ok()) << status.error;
  EXPECT_EQ(copied.Added(), held);
  EXPECT_EQ(archive::CopiedText(copied), "copied " + std::to_string(held) + " frames (sensor " +
                                             std::to_string(copied.sensor) + ", power " + std::to_string(copied.power) +
                                             ", beacon " + std::to_string(copied.beacon) + "), 0 already there");
  EXPECT_EQ(Everything(*shared), Everything(*station));

  // Again: nothing new. Then only what the station received since.
  status = archive::CopyFrames(*station, *shared, 2001, copied);
  ASSERT_TRUE(status.ok()) << status.error;
  EXPECT_EQ(copied.Added(), 0);
  EXPECT_EQ(copied.already, held);
  const long long later = AddCapture(*station, Mission(3, 1000), "/data/c.kss", "north").Added();
  ASSERT_GT(later, 0);
  status = archive::CopyFrames(*station, *shared, 2002, copied);
  ASSERT_TRUE(status.ok()) << status.error;
  EXPECT_EQ(copied.Added(), later);
  const std::string expected = Everything(*station);
  EXPECT_EQ(Everything(*shared), expected);

  // The shared archive onto a laptop's file.
  std::unique_ptr<archive::SqliteArchiveStore> laptop;
  status = archive::SqliteArchiveStore::Open((folder_ / "laptop.sqlite").string(), OpenMode::Adding, laptop);
  ASSERT_TRUE(status.ok()) << status.error;
  status = archive::CopyFrames(*shared, *laptop, 2003, copied);
  ASSERT_TRUE(status.ok()) << status.error;
  EXPECT_EQ(copied.Added(), held + later);
  EXPECT_EQ(Everything(*laptop), expected);
}

// What opening a plot reads, which the server works out itself (the runs
// of blocks that passes come from, the frames without a receive time), is
// what reading every span and frame gives, on the server as in the file:
// the passes, the window's series and its count of frames left out.
TEST_F(PostgresArchiveTest, WhatAPlotOpensWithIsWhatEverySpanAndFrameGive) {
  std::vector<int> mission;
  for (int n = 0; n < 1000; n += 10) mission.push_back(n);
  for (const int n : {1590, 1610, 1650, 2400, 2401, 9000, 9119, 9719, 10320, 10919, 11520}) mission.push_back(n);
  struct Case {
    const char* name;
    std::vector<Bytes> captures;
  };
  // Block indexes count from second 0 in steps of 120: frames 5 indexes
  // apart may be 600 s apart (one pass) or 601 s (two); 4 apart, never more
  // than 599; 6 apart, always more than 600.
  const Case cases[] = {
      {"nothing added", {}},
      {"frames without a receive time alone", {Untimed()}},
      {"a single frame", {FramesAt({61})}},
      {"600 s, five blocks apart", {FramesAt({119, 719})}},
      {"601 s, five blocks apart", {FramesAt({0, 601})}},
      {"599 s, four blocks apart", {FramesAt({0, 599, 1198})}},
      {"601 s, six blocks apart", {FramesAt({119, 720, 1500})}},
      {"passes, runs and frames without a time", {FramesAt(mission), Untimed(), Mission(3, 2000)}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string database = database_ + "_" + std::to_string(++number);
    admin_->Run("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    ASSERT_TRUE(admin_->Run("CREATE DATABASE " + database).Ok());
    std::unique_ptr<archive::SqliteArchiveStore> lite;
    const std::string file = (folder_ / (std::to_string(number) + ".sqlite")).string();
    ASSERT_TRUE(archive::SqliteArchiveStore::Open(file, OpenMode::Adding, lite).ok());
    {
      const std::unique_ptr<ArchiveStore> adding = OpenPg(OpenMode::Adding, AddressOf(database));
      ASSERT_TRUE(adding);
      for (const Bytes& capture : c.captures) {
        AddCapture(*adding, capture, "/a.kss", "north");
        AddCapture(*lite, capture, "/a.kss", "north");
      }
    }
    const std::unique_ptr<ArchiveStore> pg = OpenPg(OpenMode::Reading, AddressOf(database));
    ASSERT_TRUE(pg);

    for (const int64_t gap : {int64_t{120}, int64_t{600}, int64_t{601}, int64_t{3600}}) {
      std::vector<archive::PassSpan> fromFrames, onPg, inFile;
      ASSERT_TRUE(archive::FindPasses(*lite, gap, {}, [&](const archive::PassSummary& pass) {
        fromFrames.push_back({pass.number, pass.start, pass.end});
      }).ok());
      ASSERT_TRUE(archive::FindPassSpans(*pg, gap, onPg).ok());
      ASSERT_TRUE(archive::FindPassSpans(*lite, gap, inFile).ok());
      EXPECT_EQ(onPg, fromFrames) << "gap " << gap;
      EXPECT_EQ(inFile, fromFrames) << "gap " << gap;
    }
    for (int level = 0; level < archive::kBlockLevels; ++level) {
      for (const int64_t near : {0, 4, 5, 1000}) {
        std::vector<archive::BlockRun> found, fromSpans;
        const auto into = [](std::vector<archive::BlockRun>& runs) {
          return [&runs](const archive::BlockRun& run) {
            runs.push_back(run);
            return true;
          };
        };
        ASSERT_TRUE(pg->ScanBlockRuns(level, near, into(found)).ok());
        ASSERT_TRUE(pg->ArchiveStore::ScanBlockRuns(level, near, into(fromSpans)).ok());
        EXPECT_TRUE(found == fromSpans) << "level " << level << ", near " << near << ": " << found.size() << " runs, "
                                        << fromSpans.size() << " from the spans";
        if (!fromSpans.empty() && near > 0) {
          // Stopping early stops.
          int visited = 0;
          ASSERT_TRUE(pg->ScanBlockRuns(level, near, [&](const archive::BlockRun&) { return ++visited < 1; }).ok());
          EXPECT_EQ(visited, 1);
        }
      }
    }
    std::array<long long, 3> counted{}, scanned{}, inFile{};
    ASSERT_TRUE(pg->FramesWithoutTime(counted).ok());
    ASSERT_TRUE(pg->ArchiveStore::FramesWithoutTime(scanned).ok());
    ASSERT_TRUE(lite->FramesWithoutTime(inFile).ok());
    EXPECT_EQ(counted, scanned);
    EXPECT_EQ(counted, inFile);

    // The window's source: the same span, the same count of records left
    // out, the same series of each channel over the whole.
    plot::ArchiveSource onServer(*pg), ofFile(*lite);
    ASSERT_TRUE(onServer.Open()) << onServer.error();
    ASSERT_TRUE(ofFile.Open()) << ofFile.error();
    EXPECT_EQ(onServer.Span().has_value(), ofFile.Span().has_value());
    if (onServer.Span() && ofFile.Span()) {
      EXPECT_EQ(onServer.Span()->begin, ofFile.Span()->begin);
      EXPECT_EQ(onServer.Span()->end, ofFile.Span()->end);
    }
    for (const int channel : {0, 5, 11, 20}) {
      const plot::PlotSeries server = onServer.Series(channel), local = ofFile.Series(channel);
      EXPECT_EQ(server.withoutTime(), local.withoutTime()) << "channel " << channel;
      EXPECT_EQ(server.times(), local.times()) << "channel " << channel;
      EXPECT_EQ(server.values(), local.values()) << "channel " << channel;
    }
    admin_->Run("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
  }
}

}  // namespace
}  // namespace kestavon::archive_postgres
