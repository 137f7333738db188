// The archive's outbox in SQLite: what enters it, what each mark leaves
// behind across a reopen, and that an archive that never forwarded is left
// exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/archive_outbox.h"
#include "archive/sqlite/sqlite_archive_store.h"
#include "support/temp_folder.h"

namespace kestavon::archive {
namespace {

constexpr int64_t kFirstRx = 1777629600;  // 2026-05-01 10:00:00 UTC
const std::string kServer = "http://127.0.0.1:1/sids";

class SqliteOutboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::MakeTempFolder("kestavon-outbox-");
    path = (folder / "archive.sqlite").string();
  }
  void TearDown() override {
    store.reset();
    std::filesystem::remove_all(folder);
  }
  void Open(OpenMode mode = OpenMode::Adding) {
    store.reset();
    const Status status = SqliteArchiveStore::Open(path, mode, store);
    ASSERT_TRUE(status.ok()) << status.error;
  }
  // Frame n: received n seconds after kFirstRx (none for a negative n), its
  // bytes naming n. Added in the order given, committed at the end.
  void AddFrames(const std::vector<int>& numbers, bool commit = true) {
    if (!store) Open();
    ASSERT_TRUE(store->BeginBatch("", 1000).ok());
    ASSERT_TRUE(store->BeginSource("a.kss").ok());
    for (const int n : numbers) {
      const std::vector<uint8_t> bytes = {0x00, static_cast<uint8_t>(n & 0xff), 0xc0};
      const double values[11] = {};
      ArchivedFrame frame;
      frame.bytes = bytes;
      frame.values = values;
      frame.place = n;
      if (n >= 0) {
        frame.rxUtc = kFirstRx + n;
        frame.rxInStationForm = true;
        frame.rxText = "x";
      }
      bool added = false;
      ASSERT_TRUE(store->Add(frame, added).ok());
    }
    if (commit) {
      ASSERT_TRUE(store->Commit().ok());
    }
  }
  std::vector<OutboxFrame> Waiting(std::optional<int64_t> due = std::nullopt) {
    std::vector<OutboxFrame> frames;
    const Status status = store->Outbox()->Waiting(kServer, due, INT64_MIN, 1000, frames);
    EXPECT_TRUE(status.ok()) << status.error;
    return frames;
  }
  OutboxCounts Counts() {
    OutboxCounts counts;
    const Status status = store->Outbox()->Counts(kServer, counts);
    EXPECT_TRUE(status.ok()) << status.error;
    return counts;
  }
  std::vector<std::string> Tables() {
    std::vector<std::string> names;
    sqlite::Database db;
    EXPECT_EQ(db.Open(path, SQLITE_OPEN_READONLY), SQLITE_OK);
    sqlite::Statement list;
    EXPECT_EQ(db.Prepare("SELECT name FROM sqlite_master ORDER BY name", list), SQLITE_OK);
    while (list.Step() == SQLITE_ROW) names.emplace_back(list.Text(0));
    return names;
  }
  int64_t UserVersion() {
    sqlite::Database db;
    int64_t version = -1;
    EXPECT_EQ(db.Open(path, SQLITE_OPEN_READONLY), SQLITE_OK);
    EXPECT_EQ(db.QueryInt("PRAGMA user_version", version), SQLITE_OK);
    return version;
  }

  std::filesystem::path folder;
  std::string path;
  std::unique_ptr<SqliteArchiveStore> store;
};

TEST_F(SqliteOutboxTest, AnArchiveThatNeverForwardedIsUnchangedAndTheTablesLeaveItsVersionAlone) {
  AddFrames({0, 1, 2});
  const std::vector<std::string> before = Tables();
  // Asking about the outbox (the status of a server never used) makes nothing.
  EXPECT_EQ(Counts().waiting, 0);
  std::vector<std::string> servers;
  ASSERT_TRUE(store->Outbox()->Servers(servers).ok());
  EXPECT_TRUE(servers.empty());
  Open(OpenMode::Reading);
  EXPECT_EQ(Counts().delivered, 0);
  EXPECT_EQ(Tables(), before);

  Open();
  long long entered = 0;
  ASSERT_TRUE(store->Outbox()->Enter(kServer, {}, entered).ok());
  EXPECT_EQ(entered, 3);
  EXPECT_NE(Tables(), before);
  EXPECT_EQ(UserVersion(), kSchemaVersion);
  // Read as an archive as before, and added to.
  Open(OpenMode::Reading);
  int frames = 0;
  ASSERT_TRUE(store->Scan({}, [&](const StoredFrame&) { return ++frames > 0; }).ok());
  EXPECT_EQ(frames, 3);
  Open();
  AddFrames({3});
  EXPECT_EQ(Counts().waiting, 3);  // frames added without forwarding wait for the next entry
}

TEST_F(SqliteOutboxTest, FramesOfARangeEnterOnceInReceiveOrderAndKeepTheirStateAcrossAReopen) {
  AddFrames({5, 1, 3, 2, 4, -1});
  long long entered = 0;
  ASSERT_TRUE(store->Outbox()->Enter(kServer, FrameRange{kFirstRx + 2, kFirstRx + 4}, entered).ok());
  EXPECT_EQ(entered, 3);
  ASSERT_TRUE(store->Outbox()->Enter(kServer, {}, entered).ok());
  EXPECT_EQ(entered, 3);  // 1, 5 and the frame without a receive time
  ASSERT_TRUE(store->Outbox()->Enter(kServer, {}, entered).ok());
  EXPECT_EQ(entered, 0);

  std::vector<OutboxFrame> frames = Waiting();
  ASSERT_EQ(frames.size(), 6u);
  // The range first, in receive order; then the rest, in receive order.
  const std::vector<std::optional<int64_t>> rx = {(kFirstRx + 2) * 1000, (kFirstRx + 3) * 1000, (kFirstRx + 4) * 1000,
                                                  std::nullopt, (kFirstRx + 1) * 1000, (kFirstRx + 5) * 1000};
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].rxUtcMs, rx[i]) << i;
  EXPECT_EQ(frames[0].bytes, (std::vector<uint8_t>{0x00, 0x02, 0xc0}));

  Outbox& outbox = *store->Outbox();
  ASSERT_TRUE(outbox.MarkDelivered(kServer, frames[0].frameId, 1).ok());
  ASSERT_TRUE(outbox.MarkRefused(kServer, frames[1].frameId, "HTTP 400: bad frame", 2).ok());
  ASSERT_TRUE(outbox.MarkFailed(kServer, frames[2].frameId, 1, 5000, "HTTP 500: busy").ok());
  // A second answer for a frame already settled changes nothing.
  ASSERT_TRUE(outbox.MarkRefused(kServer, frames[0].frameId, "late", 3).ok());

  Open();
  OutboxCounts counts = Counts();
  EXPECT_EQ(counts.delivered, 1);
  EXPECT_EQ(counts.refused, 1);
  EXPECT_EQ(counts.waiting, 4);
  EXPECT_EQ(counts.oldestWaitingRxUtcMs, (kFirstRx + 4) * 1000);
  EXPECT_EQ(counts.nextTryMs, 0);
  EXPECT_EQ(counts.lastError, "HTTP 500: busy");
  // The failed frame is due only at its next try.
  EXPECT_EQ(Waiting(4999).size(), 3u);
  frames = Waiting(5000);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].failures, 1);
  // Another server has its own outbox.
  std::vector<OutboxFrame> other;
  ASSERT_TRUE(store->Outbox()->Waiting("http://other/", std::nullopt, INT64_MIN, 10, other).ok());
  EXPECT_TRUE(other.empty());

  long long again = 0;
  ASSERT_TRUE(store->Outbox()->RetryRefused(kServer, again).ok());
  EXPECT_EQ(again, 1);
  counts = Counts();
  EXPECT_EQ(counts.refused, 0);
  EXPECT_EQ(counts.waiting, 5);
  EXPECT_EQ(Waiting(0).front().rxUtcMs, (kFirstRx + 3) * 1000);
}

TEST_F(SqliteOutboxTest, FollowedFramesEnterWithTheTransactionThatAddsThem) {
  AddFrames({0});
  ASSERT_TRUE(store->Outbox()->FollowAdds(kServer).ok());
  AddFrames({1, 2});
  AddFrames({0, 3}, false);  // 0 is there already: it does not enter
  EXPECT_EQ(Waiting().size(), 3u);
  // Uncommitted frames are dropped with their outbox entries.
  Open();
  const std::vector<OutboxFrame> frames = Waiting();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].rxUtcMs, (kFirstRx + 1) * 1000);
  EXPECT_EQ(Counts().waiting, 2);
}

}  // namespace
}  // namespace kestavon::archive
