// Who received what: one frame heard by several stations is kept once, with
// each station's reception; within one station frames stay apart as before.
#include <sqlite3.h>

#include <map>
#include <set>

#include "archive/archive_blocks.h"
#include "archive/archive_time.h"
#include "archive_fixture.h"

namespace kestavon::test {
namespace {

using archive::FrameKind;

// A frame as a station received it: its receive instant, which of a few
// byte strings it is, and the value its channels carry.
struct Heard {
  int64_t at = 0;
  char bytes = 'X';
  double value = 0;
};

struct Expected {
  int64_t at;
  char bytes;
  long long receptions;
  std::set<std::string> stations;
  std::string station;  // of its earliest reception
};

class ReceptionsTest : public ArchiveFixture {
 protected:
  // Adds `frames` as one batch of `station`; which of them were new frames.
  std::vector<bool> AddAs(const std::string& station, const std::vector<Heard>& frames, const std::string& source = "") {
    if (!store) OpenForAdding();
    std::vector<bool> added;
    EXPECT_TRUE(store->BeginBatch(station, 2000).ok());
    EXPECT_TRUE(store->BeginSource(source.empty() ? station + ".kss" : source).ok());
    int64_t place = 0;
    for (const Heard& heard : frames) {
      std::string text;
      archive::AppendTimeText(text, heard.at, ' ');
      const Bytes bytes(40, static_cast<uint8_t>(heard.bytes));
      const std::vector<double> values(11, heard.value);
      archive::ArchivedFrame frame;
      frame.rxText = text;
      frame.rxUtc = heard.at;
      frame.rxInStationForm = true;
      frame.bytes = bytes;
      frame.place = place++;
      frame.values = values;
      bool wasAdded = false;
      const archive::Status status = store->Add(frame, wasAdded);
      EXPECT_TRUE(status.ok()) << status.error;
      added.push_back(wasAdded);
    }
    const archive::Status status = store->Commit();
    EXPECT_TRUE(status.ok()) << status.error;
    return added;
  }

  std::vector<Expected> Frames() {
    std::vector<Expected> frames;
    const archive::Status status = store->Scan({}, [&](const archive::StoredFrame& frame) {
      frames.push_back({*frame.rxUtc, static_cast<char>(frame.bytes[0]), frame.receptions,
                        std::set<std::string>(frame.stations.begin(), frame.stations.end()),
                        frame.station ? std::string(*frame.station) : "-"});
      return true;
    });
    EXPECT_TRUE(status.ok()) << status.error;
    return frames;
  }

  void ExecuteSql(const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  int64_t QueryInt(const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
  }

  std::vector<archive::Block> Blocks() {
    std::vector<archive::Block> blocks;
    for (int level = 0; level < archive::kBlockLevels; ++level) {
      EXPECT_TRUE(store->ScanBlocks(level, {}, std::nullopt, [&](const archive::Block& block) {
                         blocks.push_back(block);
                         return true;
                       }).ok());
    }
    return blocks;
  }
};

std::string Describe(const std::vector<Expected>& frames) {
  std::string text;
  for (const Expected& f : frames) {
    text += std::to_string(f.at) + " " + f.bytes + " x" + std::to_string(f.receptions) + " by " + f.station + " {";
    for (const std::string& s : f.stations) text += s + ",";
    text += "}\n";
  }
  return text;
}

TEST_F(ReceptionsTest, AFrameHeardByAnotherStationWithinTheWindowIsTheSameFrame) {
  struct Batch {
    std::string station;
    std::vector<Heard> frames;
    std::vector<bool> added;
  };
  struct Case {
    const char* what;
    std::vector<Batch> batches;
    std::vector<Expected> frames;
  };
  const std::vector<Case> cases = {
      {"a second station 10 s later",
       {{"T", {{1000}}, {true}}, {"S", {{1010}}, {false}}},
       {{1000, 'X', 2, {"S", "T"}, "T"}}},
      {"the same instant at both",
       {{"T", {{1000}}, {true}}, {"S", {{1000}}, {false}}},
       {{1000, 'X', 2, {"S", "T"}, "T"}}},
      {"beyond the window",
       {{"T", {{1000}}, {true}}, {"S", {{1031}}, {true}}},
       {{1000, 'X', 1, {"T"}, "T"}, {1031, 'X', 1, {"S"}, "S"}}},
      {"other bytes",
       {{"T", {{1000, 'X'}}, {true}}, {"S", {{1000, 'Y'}}, {true}}},
       {{1000, 'X', 1, {"T"}, "T"}, {1000, 'Y', 1, {"S"}, "S"}}},
      {"a beacon repeated within one station stays two frames",
       {{"T", {{1000}, {1005}}, {true, true}}, {"T", {{1000}, {1005}}, {false, false}}},
       {{1000, 'X', 1, {"T"}, "T"}, {1005, 'X', 1, {"T"}, "T"}}},
      {"no station given is a station of its own",
       {{"", {{1000}}, {true}}, {"T", {{1003}}, {false}}, {"", {{1004}}, {true}}},
       {{1000, 'X', 2, {"T"}, "-"}, {1004, 'X', 1, {}, "-"}}},
      {"the nearest in time",
       {{"T", {{1000}, {1020}}, {true, true}}, {"S", {{1022}}, {false}}},
       {{1000, 'X', 1, {"T"}, "T"}, {1020, 'X', 2, {"S", "T"}, "T"}}},
      {"ties go to the earliest",
       {{"T", {{1000}, {1020}}, {true, true}}, {"S", {{1010}}, {false}}},
       {{1000, 'X', 2, {"S", "T"}, "T"}, {1020, 'X', 1, {"T"}, "T"}}},
      {"a frame the station received already is passed over",
       {{"T", {{1000}, {1020}}, {true, true}}, {"S", {{1001}, {1002}, {1003}}, {false, false, true}}},
       // (the second reception, earlier, moves the frame of 1020 to 1002)
       {{1000, 'X', 2, {"S", "T"}, "T"}, {1002, 'X', 2, {"S", "T"}, "S"}, {1003, 'X', 1, {"S"}, "S"}}},
      {"a repeated beacon heard by two stations",
       {{"T", {{1000}, {1010}, {1020}}, {true, true, true}}, {"S", {{1000}, {1010}, {1020}}, {false, false, false}}},
       {{1000, 'X', 2, {"S", "T"}, "T"}, {1010, 'X', 2, {"S", "T"}, "T"}, {1020, 'X', 2, {"S", "T"}, "T"}}},
      {"an earlier reception moves the frame",
       {{"T", {{1000}}, {true}}, {"S", {{990}}, {false}}, {"U", {{995}}, {false}}},
       {{990, 'X', 3, {"S", "T", "U"}, "S"}}},
      {"adding a capture again adds nothing, also after the frame moved",
       {{"T", {{1000}}, {true}},
        {"S", {{990}}, {false}},
        {"T", {{1000}}, {false}},
        {"S", {{990}}, {false}}},
       {{990, 'X', 2, {"S", "T"}, "S"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.reset();
    std::filesystem::remove(path);
    for (const Batch& batch : c.batches) EXPECT_EQ(AddAs(batch.station, batch.frames), batch.added) << batch.station;
    const std::vector<Expected> frames = Frames();
    std::vector<Expected> want = c.frames;
    const auto same = [](const Expected& a, const Expected& b) {
      return a.at == b.at && a.bytes == b.bytes && a.receptions == b.receptions && a.stations == b.stations &&
             a.station == b.station;
    };
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), want.begin(), want.end(), same))
        << "got\n" << Describe(frames) << "want\n" << Describe(want);
  }
}

TEST_F(ReceptionsTest, AMovedFrameLeavesTheEnvelopesOfAFreshArchive) {
  // The frame heard at 1800 by T is heard at 1790 by S: it leaves a block
  // of each level for the one before, and takes its values with it.
  const std::vector<Heard> byT = {{1700, 'A', 1}, {1790, 'B', 5}, {1800, 'X', 9}, {1800, 'C', 2}, {1900, 'D', -3}};
  AddAs("T", byT);
  AddAs("S", {{1790, 'X', 9}});
  const std::vector<archive::Block> moved = Blocks();
  const std::vector<Expected> frames = Frames();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[2].at, 1790);
  EXPECT_EQ(frames[2].bytes, 'X');

  store.reset();
  std::filesystem::remove(path);
  AddAs("T", {{1700, 'A', 1}, {1790, 'B', 5}, {1790, 'X', 9}, {1800, 'C', 2}, {1900, 'D', -3}});
  const std::vector<archive::Block> fresh = Blocks();
  ASSERT_EQ(moved.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(moved[i], fresh[i]) << "level " << fresh[i].level << " index " << fresh[i].index;
  }
  // The value 9 left the block of 1800 at both levels' finer view.
  EXPECT_EQ(moved.front().level, 0);
  EXPECT_EQ(moved.front().index, archive::BlockIndex(0, 1700));
}

TEST_F(ReceptionsTest, AnArchiveOfTheFormerSchemaGetsOneReceptionPerFrameAndTheWindowSetting) {
  AddAs("T", {{1000}, {1100, 'Y'}});
  store.reset();
  ExecuteSql("DROP TABLE receptions; DROP TABLE settings; PRAGMA user_version=3");
  ASSERT_EQ(QueryInt("PRAGMA user_version"), 3);

  // Read as it is, each frame is its one reception.
  ASSERT_TRUE(archive::SqliteArchiveStore::Open(path, archive::OpenMode::Reading, store).ok());
  const std::vector<Expected> former = {{1000, 'X', 1, {"T"}, "T"}, {1100, 'Y', 1, {"T"}, "T"}};
  EXPECT_EQ(Describe(Frames()), Describe(former));
  store.reset();

  // Added to, it is brought up to date and another station's frames find
  // the frames already there.
  EXPECT_EQ(AddAs("S", {{1010}, {1200, 'Y'}}), std::vector<bool>({false, true}));
  EXPECT_EQ(Describe(Frames()),
            Describe({{1000, 'X', 2, {"S", "T"}, "T"}, {1100, 'Y', 1, {"T"}, "T"}, {1200, 'Y', 1, {"S"}, "S"}}));
  store.reset();
  EXPECT_EQ(QueryInt("PRAGMA user_version"), archive::kSchemaVersion);
  EXPECT_EQ(QueryInt("SELECT value FROM settings WHERE name = 'match_window_seconds'"), 30);

  // The window is the archive's: narrowed, 10 s apart are two frames.
  ExecuteSql("UPDATE settings SET value = 5 WHERE name = 'match_window_seconds'");
  EXPECT_EQ(AddAs("U", {{1010}, {1104, 'Y'}}), std::vector<bool>({true, false}));
}

}  // namespace
}  // namespace kestavon::test
