// The archive's blocks: envelopes per span of receive time that agree with
// the frames however they were added, in an archive of today's schema and in
// one of version 1, read as it is or migrated; passes found from them.
#include <sqlite3.h>

#include <fstream>
#include <cmath>
#include <map>
#include <tuple>
#include <sstream>

#include "archive/archive_blocks.h"
#include "archive/archive_queries.h"
#include "archive_fixture.h"

namespace kestavon::test {
namespace {

using archive::Block;
using archive::FrameKind;

Bytes SensorWithGyroX(int16_t gyroX) {
  Bytes frame = SensorFrame();
  PutLE(frame, 24, gyroX);
  PutLE(frame, 42, static_cast<int16_t>(-gyroX));
  return frame;
}

Bytes PowerWithCurrent(int16_t raw) {
  Bytes frame = PowerFrame();
  PutBE(frame, 23, raw);
  return frame;
}

// Sensor and power frames at the given seconds after 06:00:00 (with a
// beacon now and then), values varying with the second.
Bytes FramesAt(const std::vector<int>& seconds) {
  Bytes capture;
  for (const int n : seconds) {
    const int16_t value = static_cast<int16_t>((n * 37) % 2000 - 1000);
    Bytes part = Concat({Kiss(TimestampFrame(Stamp(n))), Kiss(n % 3 == 0 ? PowerWithCurrent(value) : SensorWithGyroX(value))});
    if (n % 7 == 0) part = Concat({part, Kiss(TimestampFrame(Stamp(n))), Kiss(BeaconFrame("KSTV1 BEACON TEXT 0000"))});
    capture.insert(capture.end(), part.begin(), part.end());
  }
  return capture;
}

std::vector<int> Seconds(int from, int to, int step) {
  std::vector<int> seconds;
  for (int n = from; n < to; n += step) seconds.push_back(n);
  return seconds;
}

// What the blocks of a level must be, worked out from the frames read back.
std::vector<Block> ExpectedBlocks(const std::vector<ArchiveRow>& rows, int level) {
  std::map<std::pair<int64_t, int>, Block> blocks;
  const int64_t width = archive::kBlockSeconds[static_cast<size_t>(level)];
  for (const ArchiveRow& row : rows) {
    if (!row.rxUtc) continue;
    Block& b = blocks[{*row.rxUtc / width, static_cast<int>(row.kind)}];
    const std::vector<double> values = row.kind == FrameKind::Beacon ? std::vector<double>{} : row.values;
    if (b.count == 0) {
      b.kind = row.kind;
      b.level = level;
      b.index = *row.rxUtc / width;
      b.firstTime = *row.rxUtc;
      b.channels.assign(values.size(), {});
      for (size_t c = 0; c < values.size(); ++c) b.channels[c] = {values[c], values[c], values[c], values[c], 0};
    }
    // Rows come in order of time: the first row sets first, every row last.
    for (size_t c = 0; c < values.size(); ++c) {
      b.channels[c].min = std::min(b.channels[c].min, values[c]);
      b.channels[c].max = std::max(b.channels[c].max, values[c]);
      b.channels[c].sum += values[c];
      b.channels[c].last = values[c];
    }
    b.lastTime = *row.rxUtc;
    ++b.count;
  }
  std::vector<Block> out;
  for (auto& [key, block] : blocks) out.push_back(block);
  return out;
}

std::vector<Block> StoredBlocks(archive::ArchiveStore& store, int level, const archive::FrameRange& range = {}) {
  std::vector<Block> blocks;
  const archive::Status status = store.ScanBlocks(level, range, std::nullopt, [&](const Block& block) {
    blocks.push_back(block);
    return true;
  });
  EXPECT_TRUE(status.ok()) << status.error;
  return blocks;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void ExecuteSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

int64_t QueryInt(const std::string& path, const char* sql) {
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

// Equal blocks; sums added in another order may differ in the last bits.
void ExpectSameBlocks(const std::vector<Block>& actual, const std::vector<Block>& expected, int level) {
  ASSERT_EQ(actual.size(), expected.size()) << "level " << level;
  for (size_t i = 0; i < actual.size(); ++i) {
    const Block& a = actual[i];
    const Block& e = expected[i];
    EXPECT_EQ(std::tie(a.kind, a.level, a.index, a.count, a.firstTime, a.lastTime),
              std::tie(e.kind, e.level, e.index, e.count, e.firstTime, e.lastTime))
        << "level " << level << " block " << i;
    ASSERT_EQ(a.channels.size(), e.channels.size());
    for (size_t c = 0; c < a.channels.size(); ++c) {
      const archive::ChannelEnvelope& x = a.channels[c];
      const archive::ChannelEnvelope& y = e.channels[c];
      EXPECT_EQ(std::tie(x.min, x.max, x.first, x.last), std::tie(y.min, y.max, y.first, y.last))
          << "level " << level << " block " << i << " channel " << c;
      EXPECT_NEAR(x.sum, y.sum, 1e-9 * (1 + std::abs(y.sum)));
    }
  }
}

using ArchiveBlocksTest = ArchiveFixture;

TEST(Block, MergingPartsGivesWhatAddingAllGives) {
  const std::vector<std::pair<int64_t, std::vector<double>>> frames = {
      {100, {1, -5}}, {130, {7, 2}}, {101, {-3, 9}}, {159, {4, 4}}, {120, {0.5, -8}}};
  Block all;
  for (const auto& [t, v] : frames) all.Add(t, v);
  EXPECT_EQ(all.count, 5);
  EXPECT_EQ(all.firstTime, 100);
  EXPECT_EQ(all.lastTime, 159);
  EXPECT_EQ(all.channels[0], (archive::ChannelEnvelope{-3, 7, 1, 4, 9.5}));
  EXPECT_EQ(all.channels[1], (archive::ChannelEnvelope{-8, 9, -5, 4, 2}));
  for (size_t split = 0; split <= frames.size(); ++split) {
    Block left, right;
    for (size_t i = 0; i < frames.size(); ++i) (i < split ? left : right).Add(frames[i].first, frames[i].second);
    Block merged = right;
    merged.Merge(left);
    EXPECT_EQ(merged.count, all.count) << split;
    EXPECT_EQ(merged.firstTime, all.firstTime) << split;
    EXPECT_EQ(merged.lastTime, all.lastTime) << split;
    EXPECT_EQ(merged.channels, all.channels) << split;
  }
  std::vector<uint8_t> bytes;
  PackBlock(all, bytes);
  Block back;
  ASSERT_TRUE(UnpackBlock(bytes, back));
  EXPECT_EQ(back.channels, all.channels);
  EXPECT_EQ(back.count, all.count);
  bytes.pop_back();
  EXPECT_FALSE(UnpackBlock(bytes, back));
}

TEST(Block, IndexRoundsDownAlsoBefore1970) {
  const int64_t w = archive::kBlockSeconds[0];
  EXPECT_EQ(archive::BlockIndex(0, 0), 0);
  EXPECT_EQ(archive::BlockIndex(0, w - 1), 0);
  EXPECT_EQ(archive::BlockIndex(0, w), 1);
  EXPECT_EQ(archive::BlockIndex(0, -1), -1);
  EXPECT_EQ(archive::BlockIndex(0, -w), -1);
  EXPECT_EQ(archive::BlockIndex(0, -w - 1), -2);
  EXPECT_EQ(archive::BlockIndex(1, 2 * archive::kBlockSeconds[1] - 1), 1);
}

TEST_F(ArchiveBlocksTest, BlocksAgreeWithTheFramesHoweverTheyWereAdded) {
  // A later pass first, then an earlier one whose last minute the later
  // add's blocks share, then the same capture again (nothing new).
  Add(FramesAt(Seconds(4000, 4700, 5)), "late.kss");
  Add(FramesAt(Seconds(0, 4030, 11)), "early.kss");
  Add(FramesAt(Seconds(0, 4030, 11)), "early.kss");
  // Frames without a receive time belong to no block.
  Add(Concat({Kiss(SensorWithGyroX(30000)), Kiss(PowerWithCurrent(30000))}), "untimed.kss");
  const std::vector<ArchiveRow> rows = Rows();
  for (int level = 0; level < archive::kBlockLevels; ++level) {
    ExpectSameBlocks(StoredBlocks(*store, level), ExpectedBlocks(rows, level), level);
  }
  // A range gives the blocks it meets, whole.
  const int64_t base = *rows.back().rxUtc - 4695;  // 06:00:00
  const std::vector<Block> some = StoredBlocks(*store, 0, {base + 130, base + 250});
  ASSERT_FALSE(some.empty());
  EXPECT_EQ(some.front().index, (base + 130) / archive::kBlockSeconds[0]);
  EXPECT_EQ(some.back().index, (base + 250) / archive::kBlockSeconds[0]);
}

TEST_F(ArchiveBlocksTest, FramesThatWereNeverCommittedLeaveNoBlocks) {
  OpenForAdding();
  ASSERT_TRUE(store->BeginBatch("", 1).ok());
  ASSERT_TRUE(store->BeginSource("x").ok());
  // More blocks than are held between commits (one frame each): some reach the table within
  // the transaction, and go with it.
  const std::array<double, 11> values{};
  const std::vector<uint8_t> bytes = {1, 2, 3};
  for (int64_t minute = 0; minute < 6000; ++minute) {
    archive::ArchivedFrame frame;
    frame.rxText = "x";
    frame.rxUtc = 1'700'000'000 + minute * archive::kBlockSeconds[0];
    frame.bytes = bytes;
    frame.values = values;
    bool added = false;
    ASSERT_TRUE(store->Add(frame, added).ok());
  }
  store.reset();
  ASSERT_TRUE(archive::SqliteArchiveStore::Open(path, archive::OpenMode::Reading, store).ok());
  EXPECT_TRUE(StoredBlocks(*store, 0).empty());
  EXPECT_TRUE(Rows().empty());
}

TEST_F(ArchiveBlocksTest, AVersionOneArchiveIsReadAsItIsAndGetsItsBlocksWhenAddedTo) {
  Add(FramesAt(Seconds(0, 700, 3)));
  Add(FramesAt(Seconds(3000, 3900, 4)), "b.kss");
  const std::vector<ArchiveRow> rows = Rows();
  store.reset();
  ExecuteSql(path,
             "DROP TABLE blocks; DROP TABLE receptions; DROP TABLE settings; ALTER TABLE frames DROP COLUMN arrival;"
             " PRAGMA user_version=1; PRAGMA journal_mode=DELETE;");
  const std::string before = FileBytes(path);

  ASSERT_TRUE(archive::SqliteArchiveStore::Open(path, archive::OpenMode::Reading, store).ok());
  for (int level = 0; level < archive::kBlockLevels; ++level) {
    ExpectSameBlocks(StoredBlocks(*store, level), ExpectedBlocks(rows, level), level);
  }
  // Stopping early stops.
  int visited = 0;
  ASSERT_TRUE(store->ScanBlocks(0, {}, std::nullopt, [&](const Block&) { return ++visited < 2; }).ok());
  // One kind only.
  std::vector<Block> power;
  ASSERT_TRUE(store->ScanBlocks(0, {}, FrameKind::Power, [&](const Block& block) {
    power.push_back(block);
    return true;
  }).ok());
  std::vector<Block> expectedPower = ExpectedBlocks(rows, 0);
  std::erase_if(expectedPower, [](const Block& block) { return block.kind != FrameKind::Power; });
  ExpectSameBlocks(power, expectedPower, 0);
  EXPECT_EQ(visited, 2);
  store.reset();
  EXPECT_EQ(FileBytes(path), before);

  OpenForAdding();
  EXPECT_EQ(QueryInt(path, "PRAGMA user_version"), archive::kSchemaVersion);
  EXPECT_GT(QueryInt(path, "SELECT count(*) FROM blocks"), 0);
  for (int level = 0; level < archive::kBlockLevels; ++level) {
    ExpectSameBlocks(StoredBlocks(*store, level), ExpectedBlocks(rows, level), level);
  }
}

TEST_F(ArchiveBlocksTest, AnArchiveWithoutTheCoarsestLevelReadsItFromTheLevelBelowAndGetsItWhenAddedTo) {
  // Frames in three six-hour blocks (from 06:00, 12:00 and 18:00), the
  // middle ones across 12:00.
  std::vector<int> seconds = Seconds(0, 700, 3);
  for (const int n : Seconds(21000, 22000, 4)) seconds.push_back(n);
  for (const int n : Seconds(50000, 50300, 5)) seconds.push_back(n);
  Add(FramesAt(seconds));
  const std::vector<ArchiveRow> rows = Rows();
  const int64_t base = *rows.front().rxUtc;  // 06:00:00
  store.reset();
  ExecuteSql(path, "DELETE FROM blocks WHERE level = 2; PRAGMA user_version=4; PRAGMA journal_mode=DELETE;");
  const std::string before = FileBytes(path);

  constexpr int top = archive::kBlockLevels - 1;
  ASSERT_TRUE(archive::SqliteArchiveStore::Open(path, archive::OpenMode::Reading, store).ok());
  const std::vector<Block> merged = StoredBlocks(*store, top);
  ExpectSameBlocks(merged, ExpectedBlocks(rows, top), top);
  EXPECT_EQ(merged.size(), 9u);
  // A range gives the blocks it meets, whole; their spans alone agree.
  const std::vector<Block> noon = StoredBlocks(*store, top, {base + 21700, base + 21800});
  ASSERT_EQ(noon.size(), 3u);
  EXPECT_TRUE(std::equal(noon.begin(), noon.end(), merged.begin() + 3));
  std::vector<archive::BlockSpan> spans;
  ASSERT_TRUE(store->ScanBlockSpans(top, {}, std::nullopt, [&](const archive::BlockSpan& span) {
    spans.push_back(span);
    return true;
  }).ok());
  ASSERT_EQ(spans.size(), merged.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(std::tie(spans[i].kind, spans[i].index, spans[i].count, spans[i].firstTime, spans[i].lastTime),
              std::tie(merged[i].kind, merged[i].index, merged[i].count, merged[i].firstTime, merged[i].lastTime));
  }
  store.reset();
  EXPECT_EQ(FileBytes(path), before);

  // Brought up to date, the file keeps the same blocks.
  OpenForAdding();
  EXPECT_EQ(QueryInt(path, "PRAGMA user_version"), archive::kSchemaVersion);
  EXPECT_EQ(QueryInt(path, "SELECT count(*) FROM blocks WHERE level = 2"), 9);
  EXPECT_TRUE(StoredBlocks(*store, top) == merged);
}

TEST_F(ArchiveBlocksTest, PassSpansFromTheBlocksAreThePassesOfTheFrames) {
  // Three passes by a ten-minute gap; at 1590 (power) and 1610 (sensor) two
  // frames of one block, the later one the first of its block's kinds to be
  // read: the gap before them is 590 s (the same pass), not 610 s.
  std::vector<int> seconds = Seconds(0, 1000, 10);
  for (const int n : {1590, 1610, 1650}) seconds.push_back(n);
  for (const int n : Seconds(2400, 2700, 7)) seconds.push_back(n);
  for (const int n : Seconds(9000, 9100, 2)) seconds.push_back(n);
  // Blocks five apart (of 120 s from second 0): 600 s between their frames
  // (one pass), then 601 s (two).
  for (const int n : {20039, 20639, 24000, 24601}) seconds.push_back(n);
  Add(FramesAt(seconds));
  for (const int64_t gap : {int64_t{600}, int64_t{30}, int64_t{120}, int64_t{3600}}) {
    std::vector<archive::PassSpan> fromFrames;
    ASSERT_TRUE(archive::FindPasses(*store, gap, {}, [&](const archive::PassSummary& pass) {
      fromFrames.push_back({pass.number, pass.start, pass.end});
    }).ok());
    std::vector<archive::PassSpan> spans;
    ASSERT_TRUE(archive::FindPassSpans(*store, gap, spans).ok());
    EXPECT_EQ(spans, fromFrames) << "gap " << gap;
    if (gap == 600) {
      EXPECT_EQ(spans.size(), 6u);
    }
  }
}

}  // namespace
}  // namespace kestavon::test
