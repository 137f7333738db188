// The archive in one SQLite file (WAL journal). Each data frame is one row
// of a table whose primary key is the frame's identity (receive instant,
// receive text, bytes, and for frames without a receive time their source
// and place), so INSERT OR IGNORE stores each frame once with no second index
// beside the rows. The file carries the program's application id and the
// schema's version in PRAGMA user_version; a file of another program or of a
// newer version is refused before anything in it is changed. Beside the
// frames, a table of blocks keeps envelopes per span of receive time at each
// level (archive_blocks.h), updated in the transaction that adds the frames;
// an archive of version 1 gets it filled when it is migrated, and read as it
// is, its blocks are made from its frames as they are read. Each frame also
// keeps its place in the order of arrival (version 3), so that frames of one
// receive second are read back in the order they came. Since version 4 a
// frame heard by several stations is kept once, with each station's
// reception (sqlite_receptions.cpp).
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

#include "archive/archive_blocks.h"
#include "archive/archive_store.h"
#include "archive/sqlite/sqlite_db.h"
#include "archive/sqlite/sqlite_outbox.h"
#include "archive/sqlite/wal_checkpointer.h"

namespace kestavon::archive {

inline constexpr int kSchemaVersion = 5;

class SqliteArchiveStore final : public ArchiveStore {
 public:
  // Opens (for Adding: creates when missing or empty, migrates an older
  // schema in one transaction) the archive at `path`. A path that is no
  // regular file, a read-only file when adding, a file that is no archive of
  // this program or one of a newer version: nothing is changed and the
  // status says why.
  static Status Open(const std::string& path, OpenMode mode, std::unique_ptr<SqliteArchiveStore>& store,
                     WaitHooks hooks = {});
  ~SqliteArchiveStore() override;

  Status BeginBatch(std::string_view station, int64_t addedAtUtc) override;
  Status BeginSource(std::string_view source) override;
  Status Add(const ArchivedFrame& frame, bool& added) override;
  Status Commit() override;
  bool TransactionFull() const override { return framesInTransaction_ >= kFramesPerTransaction; }
  Status Scan(const FrameRange& range, const std::function<bool(const StoredFrame&)>& visit) override;
  Status FurtherReceptions(long long& count) override;
  Status ScanBlockSpans(int level, const FrameRange& range, std::optional<FrameKind> kind,
                        const std::function<bool(const BlockSpan&)>& visit) override;
  Status ScanBlocks(int level, const FrameRange& range, std::optional<FrameKind> kind,
                    const std::function<bool(const Block&)>& visit) override;
  Status Stations(std::vector<std::string>& stations) override;
  Status Sources(std::vector<std::string>& sources) override;
  // SQLite's integrity check.
  Status CheckStorage(const std::function<void(const std::string&)>& problem) override;
  // In the same database (sqlite_outbox.h).
  ArchiveOutbox* Outbox() override;
  // In a table of their own, made with the first (sqlite_bookmarks.cpp).
  Status SetBookmark(std::string_view name, std::string_view value) override;
  Status Bookmark(std::string_view name, std::optional<std::string>& value) override;
  // The file and its -wal (the -shm is an index of the -wal, rebuilt at will).
  Status Size(long long& bytes) override;
  std::vector<std::string> Files() const override { return FilesAt(path_); }
  // The files an archive at `path` occupies: the file, its -wal and its -shm.
  static std::vector<std::string> FilesAt(const std::string& path);

  // How long a writer waits for another one before it gives up.
  void SetLockPatience(std::chrono::milliseconds patience) { patience_ = patience; }

 private:
  friend class SqliteOutbox;  // works in this store's connection and transactions
  explicit SqliteArchiveStore(std::string path) : path_(std::move(path)) {}
  Status Identify(OpenMode mode, int64_t& version);
  Status Migrate();
  Status Prepare();
  Status BeginWrite();
  // Fills the blocks table from the frames (a migration from version 1).
  int FillBlocks();
  // Makes the blocks of `level` from those of the level below it.
  int FillLevelFromFiner(int level);
  // Merges the blocks of the frames added since into the blocks table.
  int FlushBlocks();
  // The blocks of an archive without a blocks table, made from its frames.
  Status BlocksFromFrames(int level, const FrameRange& range, std::optional<FrameKind> kind,
                          const std::function<bool(const Block&)>& visit);
  // The status of a failed call, in SQLite's words and the system's (its
  // errno, or `systemError` when SQLite kept none).
  Status Failure(const std::string& what, int result, int systemError = 0);
  // Who received what (sqlite_receptions.cpp). For a frame with a valid
  // receive time, when the archive holds frames of other stations: finds
  // whether it is a frame the archive holds (this station's own, or one
  // another station received within the window), and then keeps this
  // station's reception of it. `handled` false: a new frame, to insert.
  Status AddReception(const ArchivedFrame& frame, std::span<const uint8_t> rx, int64_t arrival, bool& handled);
  // The same for a reception of a given frame (ArchivedFrame::receptionOf).
  Status AddReceptionOf(const ArchivedFrame& frame, std::span<const uint8_t> rx, int64_t arrival, bool& handled);
  // Whether the archive has batches of a station other than this batch's.
  int FindOtherStations();
  // The frame at (oldUtc, oldRx) takes this reception's instant and text
  // (an earlier one); its former row becomes one of its receptions and its
  // blocks are made again.
  int MoveFrame(int64_t oldUtc, std::span<const uint8_t> oldRx, const ArchivedFrame& frame,
                std::span<const uint8_t> rx, int64_t arrival);
  int InsertReception(int64_t frameUtc, std::span<const uint8_t> frameRx, const ArchivedFrame& frame,
                      std::span<const uint8_t> rx, int64_t arrival);
  // Makes the block of `kind` at (level, index) again from the frames, and
  // all of blocksToRemake_ (at the commit, after FlushBlocks).
  int RemakeBlock(int level, int64_t index, FrameKind kind);
  int RemakeBlocks();
  void BindStation(sqlite::Statement& statement, int index) const;
  // Runs `step` again while another writer holds the database.
  int Patiently(const std::function<int()>& step);

  std::string path_;
  sqlite::Database db_;
  // For an archive opened for adding: ended before db_ closes.
  std::unique_ptr<WalCheckpointer> checkpointer_;
  sqlite::Statement insert_;
  sqlite::Statement find_;  // whether the archive holds a frame
  bool lastWasThere_ = false;  // the last frame added was already in the archive
  int64_t boundSource_ = -1;  // what insert_'s source and batch are bound to
  int64_t boundBatch_ = -1;
  sqlite::Statement scanAll_;
  sqlite::Statement scanRange_;
  std::chrono::milliseconds patience_{std::chrono::minutes(10)};
  WaitHooks hooks_;
  int identifyResult_ = SQLITE_OK;  // what reading the header last gave
  bool waitSaid_ = false;
  bool inTransaction_ = false;
  // A transaction's new pages stay in the page cache until the commit
  // writes them once; a larger one spills pages to the WAL that are then
  // written again and read back. About 10 MB of frames fit the cache.
  static constexpr int64_t kFramesPerTransaction = 32768;
  int64_t framesInTransaction_ = 0;
  bool empty_ = false;  // opened for reading before any add set it up
  int64_t batch_ = 0;
  int64_t source_ = 0;
  std::string station_;
  bool hasStation_ = false;
  int64_t addedAt_ = 0;
  std::vector<uint8_t> valueBytes_;
  bool hasBlocks_ = false;  // the archive has a blocks table
  bool hasArrival_ = false;  // its frames have their order of arrival
  bool hasTopLevel_ = false;  // its blocks table holds the coarsest level
  int64_t countInBatch_ = 0;  // frames of this batch offered so far
  bool hasReceptions_ = false;  // the archive has a receptions table (version 4)
  int64_t matchWindow_ = 30;  // seconds: match_window_seconds
  bool othersKnown_ = false;  // whether othersHere_ is known in this transaction
  bool othersHere_ = false;   // the archive has frames of other stations
  sqlite::Statement sameKey_;       // the frame of this key, and whether its row is this station's
  sqlite::Statement ownReception_;  // whether this station has a reception of this key
  sqlite::Statement nearest_;       // the nearest frame of these bytes that this station has not received
  sqlite::Statement receptionInsert_;
  std::set<std::tuple<int, int64_t, int>> blocksToRemake_;  // level, index, kind: of moved frames
  BlockAccumulator pendingBlocks_;
  sqlite::Statement blockSelect_;
  sqlite::Statement blockWrite_;
  std::unique_ptr<SqliteOutbox> outbox_;  // made when asked for
};

}  // namespace kestavon::archive
