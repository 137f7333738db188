// The archive on a PostgreSQL server, shared by the stations of a network:
// the same frames, blocks, batches and sources as an archive in a SQLite file
// (archive/sqlite/sqlite_archive_store.h), the same identity of a frame (receive instant,
// receive text, bytes, and for frames without a receive time their source and
// place) and the same order (receive instant, then arrival), so that every
// command gives the same output on either.
//
// Its tables live in a schema of their own (postgres_schema.h). Frames are
// gathered in memory and sent at the commit: under the writers' lock the
// archive's frames of the commit's span are read once and matched with them
// (postgres_receptions.cpp), the new ones go into the frames table through
// one binary COPY, and their blocks are merged, all in one transaction.
// Writers take turns per transaction through an advisory lock, so that
// eight stations adding the same frames at once store each once and their
// blocks count each once. Readers never wait.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_blocks.h"
#include "archive/archive_store.h"
#include "archive_postgres/pg_connection.h"

namespace kestavon::archive_postgres {

using archive::Status;

class PostgresArchiveStore final : public archive::ArchiveStore {
 public:
  // Connects to `address` (a postgresql:// URI) and opens the archive there;
  // for Adding, makes it in a database that holds no tables yet. A database
  // with other tables, an archive of a newer version, a user that may not
  // add (for Adding): nothing is changed and the status says why. No message
  // shows the address's password.
  static Status Open(const std::string& address, archive::OpenMode mode, std::unique_ptr<ArchiveStore>& store,
                     archive::WaitHooks hooks = {});
  ~PostgresArchiveStore() override;

  Status BeginBatch(std::string_view station, int64_t addedAtUtc) override;
  Status BeginSource(std::string_view source) override;
  Status Add(const archive::ArchivedFrame& frame, bool& added) override;
  Status Commit() override;
  bool TransactionFull() const override { return staged_.size() >= kFramesPerTransaction; }
  archive::FoundAtCommit FoundAtLastCommit() const override { return foundAtCommit_; }
  Status Scan(const archive::FrameRange& range,
              const std::function<bool(const archive::StoredFrame&)>& visit) override;
  Status FurtherReceptions(long long& count) override;
  // Found by the server from the blocks' indexes (postgres_open_reads.cpp).
  Status ScanBlockRuns(int level, int64_t near, const std::function<bool(const archive::BlockRun&)>& visit) override;
  Status FramesWithoutTime(std::array<long long, 3>& byKind) override;
  Status ScanBlockSpans(int level, const archive::FrameRange& range, std::optional<archive::FrameKind> kind,
                        const std::function<bool(const archive::BlockSpan&)>& visit) override;
  Status ScanBlocks(int level, const archive::FrameRange& range, std::optional<archive::FrameKind> kind,
                    const std::function<bool(const archive::Block&)>& visit) override;
  Status Stations(std::vector<std::string>& stations) override;
  Status Sources(std::vector<std::string>& sources) override;
  // The server's own check of the archive's indexes where the amcheck
  // extension is installed; else that every table reads to its end.
  Status CheckStorage(const std::function<void(const std::string&)>& problem) override;

  // Kept in the transaction of the frames staged before, at the commit.
  Status SetBookmark(std::string_view name, std::string_view value) override;
  Status Bookmark(std::string_view name, std::optional<std::string>& value) override;

  // What the archive's tables and their indexes take on the server.
  Status Size(long long& bytes) override;
  // The files the archive occupies on this machine: none.
  std::vector<std::string> Files() const override { return {}; }

  // How long a writer waits for another one before it gives up.
  void SetLockPatience(std::chrono::milliseconds patience) { patience_ = patience; }

 private:
  // A frame staged for the next commit: what its blocks need once the
  // server said it was new.
  struct Staged {
    size_t slot = 0;  // its batch in slots_
    int64_t count = 0;  // its count in that batch
    std::optional<int64_t> rxUtc;
    archive::FrameKind kind = archive::FrameKind::Sensor;
    std::array<double, 16> values{};
    size_t valueCount = 0;
    // What matching it with other stations' frames needs (postgres_receptions.cpp).
    std::string rx;  // as kept: empty for the station form
    std::string bytes;
    int64_t origin = 0;
    int64_t source = 0;
    // Its row for the frames table in stagedRows_, but for its batch and
    // arrival.
    size_t rowBegin = 0;
    size_t rowEnd = 0;
    bool asItWas = false;      // ArchivedFrame::asItWas
    bool receptionOf = false;  // a reception of the frame of ofUtc and ofRx
    int64_t ofUtc = 0;
    std::string ofRx;
  };

  // What the frames of a commit are, found under the writers' lock before
  // they are sent (postgres_receptions.cpp).
  struct ReceptionPlan {
    std::vector<bool> inserted;   // per staged frame: a new frame, to insert
    std::vector<bool> moved;      // per staged frame inserted: moved by a later one of the commit
    std::string receptionRows;    // COPY rows of kestavon.receptions
    // COPY rows of staged_moves: of frames the table held before the commit
    // (moved before the new frames go in, which may take their former
    // keys), and of new frames a later one of the commit moved (after).
    std::string tableMoveRows;
    std::string newMoveRows;
    std::vector<archive::Block> remake;  // level, index and kind of each block to make again
  };
  // The archive's frames with a receive time in the spans (parameters: the
  // arrays of their first and last instants) whose bytes are those of a
  // staged frame, with maybe some others.
  Status ReadNearbyFrames(std::span<const Param> spans, Result& frames);
  // Matches the staged frames of a commit whose batches have ids with the
  // archive's frames and with each other, as the SQLite file does one by one.
  Status PlanReceptions(ReceptionPlan& plan);
  // Frames without a receive instant: those the archive holds already, or
  // an earlier frame of the commit, are not new.
  Status PlanUntimed(ReceptionPlan& plan);
  // The plan's new frames into the frames table.
  Status SendNewFrames(const ReceptionPlan& plan);
  // Moves frames to their earlier receptions (rows of staged_moves).
  Status SendMoves(const std::string& rows);
  // Writes the plan's receptions (after the new frames and the moves).
  Status SendReceptions(const ReceptionPlan& plan);
  // Makes the blocks of the plan again from the frames.
  Status RemakeBlocks(const std::vector<archive::Block>& blocks);

  PostgresArchiveStore(std::unique_ptr<Connection> db, std::string shown) : db_(std::move(db)), shown_(std::move(shown)) {}
  Status Failure(const std::string& what, const Result& result) const;
  Status Failure(const std::string& what, const std::string& why) const;
  // Waits for the writers' lock within the open transaction.
  Status TakeWriteLock();
  // Sends the staged frames and merges their blocks; within a transaction.
  Status SendStaged(archive::FoundAtCommit& found);
  Status MergeBlocks(archive::BlockAccumulator& blocks);
  // The rows of the blocks of `level` in `range` (of one kind or all), in
  // order of index and kind, each as (idx, kind, `columns`...); `row`
  // returns false to stop.
  Status ReadBlockRows(int level, const archive::FrameRange& range, std::optional<archive::FrameKind> kind,
                       const std::string& columns, const std::function<bool(const Result&, int)>& row);
  // A read-only transaction around reads, so that one Scan sees one state.
  Status BeginRead();
  void EndRead();

  std::unique_ptr<Connection> db_;
  std::string shown_;  // the address as messages show it
  archive::WaitHooks hooks_;
  std::chrono::milliseconds patience_{std::chrono::minutes(10)};
  bool empty_ = false;  // opened for reading a database that holds no archive yet
  // Its blocks table holds the coarsest level (an archive of version 3,
  // read as it is, does not).
  bool hasTopLevel_ = true;
  int readDepth_ = 0;  // Scan within a visit of another Scan reads in the same transaction
  int cursors_ = 0;

  static constexpr size_t kFramesPerTransaction = 16384;
  std::string stagedRows_;  // binary COPY fields of the staged frames' rows
  std::vector<Staged> staged_;
  archive::FoundAtCommit foundAtCommit_;
  std::vector<uint8_t> valueBytes_;
  std::vector<std::pair<std::string, std::string>> bookmarks_;  // set since the last commit

  // A batch of staged frames; its id is taken when they are sent.
  struct BatchSlot {
    std::string station;
    bool hasStation = false;
    int64_t addedAt = 0;
    int64_t id = 0;
  };
  std::vector<BatchSlot> slots_;  // the batches of the staged frames; the last is the current one
  BatchSlot next_;  // the batch that the next frame begins
  bool newBatch_ = true;
  int64_t countInBatch_ = 0;
  int64_t source_ = 0;
};

}  // namespace kestavon::archive_postgres
