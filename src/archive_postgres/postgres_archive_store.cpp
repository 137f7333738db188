/*
 * Stores an archive of frames in a PostgreSQL database. Open connects and checks the schema. When
 * opened for adding, it also makes or upgrades the schema and creates the session's temporary
 * staging tables. BeginBatch, BeginSource and Add only stage frames in memory, in `slots_`,
 * `staged_` and `stagedRows_`. Commit sends everything staged in one transaction under an advisory
 * lock: batch ids, moves, new frames by binary COPY, receptions and merged block summaries. Reads
 * go through a nested repeatable-read, read-only transaction and fetch through named cursors in
 * bounded pieces. When `empty_` is set, every read returns nothing.
 */
#include "archive_postgres/postgres_archive_store.h"

#include <algorithm>
#include <array>
#include <map>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "archive/archive_time.h"
#include "archive/value_blob.h"
#include "archive_postgres/postgres_schema.h"

namespace kestavon::archive_postgres {
namespace {

using archive::Block;
using archive::FrameKind;

// Keeps the low 40 bits of a value. A batch or source id goes above them, shifted left by 40. For
// example, batch 3 with count 5 packs to 3·2^40 + 5, so ordering by the packed value orders by id
// first.
constexpr int64_t kCountMask = (int64_t{1} << 40) - 1;
// How long a writer waits for the lock before the waiting hook is called, once.
constexpr int kBusyWaitMs = 2000;
// Rows per FETCH of a scan: a bound on memory whatever the archive's size.
constexpr int kFetchRows = 4096;
// Size of a scan's first FETCH. Every later fetch asks for kFetchRows.
constexpr int kFirstFetchRows = 64;

// One temporary table per staging step, created in Open for each adding session. ON COMMIT DELETE
// ROWS empties them at every commit or rollback, so each commit starts with none of them filled.
constexpr std::array<const char*, 4> kStagingTables = {
    "CREATE TEMPORARY TABLE IF NOT EXISTS staged_bytes(bytes bytea) ON COMMIT DELETE ROWS",
    "CREATE TEMPORARY TABLE IF NOT EXISTS staged_blocks(level integer, idx bigint, kind smallint, vals bytea)"
    " ON COMMIT DELETE ROWS",
    "CREATE TEMPORARY TABLE IF NOT EXISTS staged_moves(old_utc bigint, old_rx bytea, bytes bytea, new_utc bigint,"
    " new_rx bytea, batch bigint, source bigint, arrival bigint) ON COMMIT DELETE ROWS",
    "CREATE TEMPORARY TABLE IF NOT EXISTS staged_moved(rx_utc bigint, rx bytea, bytes bytea, origin bigint,"
    " kind smallint, obc bigint, vals bytea, beacon bytea, source bigint, batch bigint, arrival bigint, id bigint)"
    " ON COMMIT DELETE ROWS",
};

// In order of receive instant and, within one, of arrival; the rest of the
// key keeps frames of one arrival (none, in practice) in a fixed order.
constexpr char kScanSql[] =
    "SELECT rx_utc, rx, bytes, kind, obc, vals, beacon, source, batch FROM kestavon.frames"
    " WHERE rx_utc BETWEEN $1 AND $2 ORDER BY rx_utc, arrival, rx, bytes, origin";



// Clamps any stored number into 0..2 before the cast. For example, 7 reads as kind 2 and -1 as
// kind 0.
FrameKind KindOf(int64_t value) { return static_cast<FrameKind>(std::clamp<int64_t>(value, 0, 2)); }


}  // namespace

Status PostgresArchiveStore::Open(const std::string& address, archive::OpenMode mode,
                                  std::unique_ptr<ArchiveStore>& store, archive::WaitHooks hooks) {
  // Cleared first, so every failing return leaves `store` null. It is set only at the end.
  store.reset();
  const bool adding = mode == archive::OpenMode::Adding;
  // The form of the address used in every message of this store.
  const std::string shown = AddressForMessages(address);
  std::string error;
  std::unique_ptr<Connection> db = Connection::Open(address, error);
  // Messages for adding end with "; nothing was added", since no step has written anything yet.
  if (!db) return Status::Failed(error + (adding ? "; nothing was added" : ""));
  std::unique_ptr<PostgresArchiveStore> opened(new PostgresArchiveStore(std::move(db), shown));
  opened->hooks_ = std::move(hooks);
  Connection& connection = *opened->db_;
  // The program's statements read few rows, or many in small fetches of a
  // cursor: compiling their plans to machine code (the server's JIT, when
  // a plan looks costly) takes longer than any of them runs.
  if (Result set = connection.Run("SET jit = off"); !set.Ok()) {
    return Status::Failed(shown + ": cannot read the database: " + set.Error() + (adding ? "; nothing was added" : ""));
  }
  bool exists = false;
  int version = 0;
  // Reports whether the schema exists and, if so, its version. A failed lookup ends the open.
  if (Status found = FindArchive(connection, shown, exists, &version); !found.ok()) return found;
  // Reading from a database with no archive creates nothing. The empty_ flag makes all reads
  // return no rows.
  if (!exists && !adding) {
    // A database that holds nothing yet reads as an empty archive.
    opened->empty_ = true;
  } else if (!exists) {
    // The version is read again after making the archive rather than assumed.
    if (Status made = MakeArchive(connection, shown); !made.ok()) return made;
    // Another writer may have made an archive of a newer version meanwhile.
    if (Status found = FindArchive(connection, shown, exists, &version); !found.ok()) return found;
  }
  // Only a writer checks writability, upgrades an older schema and creates the staging tables.
  if (adding) {
    if (const std::string why = WhyNotWritable(connection); !why.empty()) {
      return Status::Failed(shown + ": " + why + "; nothing was added");
    }
    if (version < kPostgresSchemaVersion) {
      if (Status upgraded = UpgradeArchive(connection, shown); !upgraded.ok()) return upgraded;
    }
    // Temporary tables belong to the session, so they must be made on each open for adding. IF NOT
    // EXISTS makes a repeat harmless.
    for (const char* table : kStagingTables) {
      if (Result made = connection.Run(table); !made.Ok()) {
        return Status::Failed(shown + ": cannot write to the archive: " + made.Error() + "; nothing was added");
      }
    }
  } else if (exists && version < 4) {
    // Archives older than version 4 are read without a stored top block level. ScanBlocks then
    // derives it from the finer level, and ScanBlockSpans falls back to the base class.
    opened->hasTopLevel_ = false;
  }
  store = std::move(opened);
  return Status::Ok();
}

PostgresArchiveStore::~PostgresArchiveStore() = default;  // staged frames are dropped, as a killed run drops them

// Uses the connection's own last error when the result carries none, or only the generic no-answer
// text.
Status PostgresArchiveStore::Failure(const std::string& what, const Result& result) const {
  std::string why = result.Error();
  // No answer at all: the link is gone, and libpq says how.
  if (why.empty() || why == "no answer from the server") why = db_->LastError();
  return Failure(what, why);
}

Status PostgresArchiveStore::Failure(const std::string& what, const std::string& why) const {
  // Builds "address: what: why". An empty reason becomes a fixed text, so the message never ends
  // in a colon.
  return Status::Failed(shown_ + ": " + what + ": " + (why.empty() ? "the server did not answer" : why));
}

Status PostgresArchiveStore::BeginBatch(std::string_view station, int64_t addedAtUtc) {
  // Made with its first frame, so that a batch that offers none leaves no
  // trace; its row goes in with the transaction that sends that frame.
  next_ = BatchSlot{std::string(station), !station.empty(), addedAtUtc, 0};
  // Tells the next Add to push next_ as a new slot.
  newBatch_ = true;
  return Status::Ok();
}

Status PostgresArchiveStore::BeginSource(std::string_view source) {
  // At once and in a statement of its own, so that a writer never waits for
  // another's transaction to learn a source's id. (A source whose frames
  // are then not committed stays listed.)
  const Param name[] = {Param::Bytes(AsBytes(source))};
  // ON CONFLICT DO NOTHING followed by the SELECT gives the id whether the name is new or already
  // listed. A name present twice, or missing, fails at the row-count check.
  Result inserted = db_->Run("INSERT INTO kestavon.sources(name) VALUES($1) ON CONFLICT DO NOTHING", name);
  if (!inserted.Ok()) return Failure("cannot write to the archive", inserted);
  Result id = db_->Run("SELECT id FROM kestavon.sources WHERE name = $1", name);
  if (!id.Ok() || id.Rows() != 1) return Failure("cannot write to the archive", id);
  // Every later Add stamps this id into its frame's row and origin.
  source_ = id.Int(0, 0).value_or(0);
  return Status::Ok();
}

Status PostgresArchiveStore::Add(const archive::ArchivedFrame& frame, bool& added) {
  // Whether it is new, the server says at the commit (FoundAtLastCommit).
  added = true;
  // A batch gets its slot at its first frame. An Add with no slot yet pushes next_ as it stands.
  if (newBatch_ || slots_.empty()) {
    slots_.push_back(next_);
    newBatch_ = false;
    countInBatch_ = 0;
  }
  // A missing receive time is stored as kNoInstant, which Scan reads back as no time.
  const int64_t rxUtc = frame.rxUtc.value_or(kNoInstant);
  std::string_view rx = frame.rxText;
  // Text in station form is not stored when the instant is known. Scan rebuilds it from rx_utc
  // with AppendTimeText whenever the stored text is empty.
  if (frame.rxUtc && frame.rxInStationForm) rx = {};
  // Only frames with no receive text get a nonzero origin: the source id above bit 40 and the
  // place below it. For example, source 2 and place 7 give 2·2^40 + 7.
  const int64_t origin = frame.rxText.empty() ? (source_ << 40 | (frame.place & kCountMask)) : 0;
  Staged staged;
  staged.slot = slots_.size() - 1;
  // Numbers frames in Add order within the batch, from 0. It is reset when a new slot is pushed,
  // and it becomes the low bits of arrival.
  staged.count = countInBatch_++;
  staged.rxUtc = frame.rxUtc;
  staged.kind = frame.kind;
  staged.asItWas = frame.asItWas;
  staged.origin = origin;
  staged.rx.assign(rx);
  staged.bytes.assign(reinterpret_cast<const char*>(frame.bytes.data()), frame.bytes.size());
  staged.source = source_;
  // Both instants are needed for a frame to count as a reception. Without them it is staged as an
  // ordinary frame.
  if (frame.rxUtc && frame.receptionOf && frame.receptionOf->rxUtc) {
    // A reception is no frame: it counts in neither figure.
    added = false;
    staged.receptionOf = true;
    staged.ofUtc = *frame.receptionOf->rxUtc;
    staged.ofRx.assign(frame.receptionOf->rxInStationForm ? std::string_view() : frame.receptionOf->rxText);
  }
  // The frame's row but its batch and arrival, which the commit knows.
  staged.rowBegin = stagedRows_.size();
  binary_copy::Int64(stagedRows_, rxUtc);
  binary_copy::Bytes(stagedRows_, AsBytes(rx));
  binary_copy::Bytes(stagedRows_, frame.bytes);
  binary_copy::Int64(stagedRows_, origin);
  binary_copy::Int16(stagedRows_, static_cast<int16_t>(frame.kind));
  // A missing on-board time is written as SQL NULL.
  if (frame.obcSeconds) {
    binary_copy::Int64(stagedRows_, *frame.obcSeconds);
  } else {
    binary_copy::Null(stagedRows_);
  }
  // A beacon stores its text and a NULL vals column. Other kinds store packed values and a NULL
  // beacon, so exactly one of the two columns is set.
  if (frame.kind == FrameKind::Beacon) {
    binary_copy::Null(stagedRows_);
    binary_copy::Bytes(stagedRows_, AsBytes(frame.beaconUtf8));
  } else {
    // valueBytes_ is a buffer reused across Adds. Its bytes are copied into stagedRows_ on the
    // next line.
    archive::PackValues(frame.values, valueBytes_);
    binary_copy::Bytes(stagedRows_, valueBytes_);
    binary_copy::Null(stagedRows_);
    // Only as many values as staged.values holds are kept for the block summaries. The packed
    // column gets whatever PackValues writes from all of them.
    staged.valueCount = std::min(frame.values.size(), staged.values.size());
    std::copy_n(frame.values.begin(), staged.valueCount, staged.values.begin());
  }
  binary_copy::Int64(stagedRows_, source_);
  staged.rowEnd = stagedRows_.size();
  staged_.push_back(std::move(staged));
  return Status::Ok();
}

// Polls the transaction-scoped advisory lock every 10 ms, so the lock is released by COMMIT or
// ROLLBACK. The giveUp hook is checked each round. The waiting hook fires once after kBusyWaitMs,
// and the wait fails once patience_ has passed.
Status PostgresArchiveStore::TakeWriteLock() {
  const Param key[] = {Param::Int(kWriteLockKey)};
  const auto start = std::chrono::steady_clock::now();
  bool waitSaid = false;
  for (;;) {
    Result taken = db_->Run("SELECT pg_try_advisory_xact_lock($1)", key);
    if (!taken.Ok()) return Failure("cannot write to the archive", taken);
    // The server returns booleans in text form as "t" or "f".
    if (taken.Text(0, 0) == "t") return Status::Ok();
    if (hooks_.giveUp && hooks_.giveUp()) return Failure("cannot write to the archive", "stopped while another writer held it");
    const auto waited = std::chrono::steady_clock::now() - start;
    if (!waitSaid && waited >= std::chrono::milliseconds(kBusyWaitMs) && hooks_.waiting) {
      waitSaid = true;
      hooks_.waiting();
    }
    if (waited >= patience_) return Failure("cannot write to the archive", "another writer held it too long");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Status PostgresArchiveStore::Commit() {
  foundAtCommit_ = {};
  // With nothing staged and no bookmarks, no transaction is begun, and foundAtCommit_ stays empty.
  if (staged_.empty() && bookmarks_.empty()) return Status::Ok();
  // Records which slots had ids before this commit. A failure can then reset just the ids assigned
  // inside the rolled-back transaction.
  std::vector<bool> made(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) made[i] = slots_[i].id != 0;
  Status status;
  if (Result begun = db_->Run("BEGIN"); !begun.Ok()) {
    status = Failure("cannot write to the archive", begun);
  } else {
    status = TakeWriteLock();
    if (status.ok()) {
      // Every statement of a commit reads a few rows by an index. During a
      // long add the tables grow much faster than the server's statistics
      // follow, and a plan made from statistics of a small table would
      // read the whole table in each commit. (The cost this puts on plans
      // that must scan, those of the small temporary tables, would have the
      // server compile them to machine code first: see Open.)
      if (Result set = db_->Run("SET LOCAL enable_seqscan = off"); !set.Ok()) {
        status = Failure("cannot write to the archive", set);
      }
    }
    // Skipped when only bookmarks are pending.
    if (status.ok() && !staged_.empty()) status = SendStaged(foundAtCommit_);
    // Bookmarks are upserted in the order set, so the last value for a name wins. The loop stops
    // at the first failure.
    for (size_t i = 0; i < bookmarks_.size() && status.ok(); ++i) {
      const Param kept[] = {Param::Bytes(AsBytes(bookmarks_[i].first)), Param::Bytes(AsBytes(bookmarks_[i].second))};
      Result set = db_->Run("INSERT INTO kestavon.bookmarks VALUES($1, $2) ON CONFLICT(name) DO UPDATE SET value = $2", kept);
      if (!set.Ok()) status = Failure("cannot write to the archive", set);
    }
    if (status.ok()) {
      if (Result committed = db_->Run("COMMIT"); !committed.Ok()) status = Failure("cannot write to the archive", committed);
    }
    // Any failure after BEGIN rolls back everything, including batch rows and frames already sent.
    if (!status.ok()) db_->Run("ROLLBACK");
  }
  if (!status.ok()) {
    // The rows of batches made in the transaction went with it.
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (!made[i]) slots_[i].id = 0;
    }
  }
  // Staged frames and bookmarks are dropped whether or not the commit succeeded. The caller must
  // add them again after a failure.
  stagedRows_.clear();
  staged_.clear();
  bookmarks_.clear();
  // Only the current batch can have frames again.
  slots_.erase(slots_.begin(), slots_.end() - 1);
  return status;
}

Status PostgresArchiveStore::SendStaged(archive::FoundAtCommit& found) {
  std::string error;
  // Ids for the batches of this transaction, in the order they began, so
  // that arrival orders them as they came.
  std::vector<size_t> unmade;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].id == 0) unmade.push_back(i);
  }
  if (!unmade.empty()) {
    const Param count[] = {Param::Int(static_cast<int64_t>(unmade.size()))};
    // Takes one sequence value per new batch. Sorting them gives earlier batches smaller ids, and
    // arrival, built from the batch id, then follows the order batches came in.
    Result ids = db_->Run(
        "SELECT nextval(pg_get_serial_sequence('kestavon.batches', 'id')) FROM generate_series(1, $1::integer)", count);
    // Fewer or more ids than asked for fails the commit rather than leaving a slot unnumbered.
    if (!ids.Ok() || ids.Rows() != static_cast<int>(unmade.size())) return Failure("cannot write to the archive", ids);
    std::vector<int64_t> taken;
    for (int row = 0; row < ids.Rows(); ++row) taken.push_back(ids.Int(row, 0).value_or(0));
    std::sort(taken.begin(), taken.end());
    std::string rows;
    CopyRow copy;
    for (size_t i = 0; i < unmade.size(); ++i) {
      BatchSlot& slot = slots_[unmade[i]];
      slot.id = taken[i];
      copy.Int(slot.id).Int(slot.addedAt);
      // A batch begun with an empty station gets a NULL station, so Stations never lists it.
      if (slot.hasStation) {
        copy.Bytes(AsBytes(slot.station));
      } else {
        copy.Null();
      }
      copy.AppendTo(rows);
    }
    // Batch rows go by text-format COPY, before any frame row that refers to them.
    if (!db_->BeginCopy("COPY kestavon.batches(id, added_at, station) FROM STDIN", error) ||
        !db_->CopyData(rows, error) || !db_->EndCopy(error)) {
      return Failure("cannot write to the archive", error.empty() ? db_->LastError() : error);
    }
  }
  // The plan decides which staged frames are inserted, moved or remade. Moves of rows already in
  // the table go before the new frames; moves of new rows go after them.
  ReceptionPlan plan;
  if (Status planned = PlanReceptions(plan); !planned.ok()) return planned;
  if (Status planned = PlanUntimed(plan); !planned.ok()) return planned;
  if (Status moved = SendMoves(plan.tableMoveRows); !moved.ok()) return moved;
  if (Status sent = SendNewFrames(plan); !sent.ok()) return sent;
  const std::vector<bool>& isNew = plan.inserted;
  archive::BlockAccumulator blocks;
  archive::FoundAtCommit there;
  // Already-archived frames are counted by kind into what the commit found. New frames with a
  // receive time that the plan does not move feed the block summaries. Receptions are skipped in
  // both cases.
  for (size_t i = 0; i < staged_.size(); ++i) {
    const Staged& frame = staged_[i];
    if (frame.receptionOf) continue;
    if (!isNew[i]) {
      if (frame.kind == FrameKind::Sensor) ++there.sensor;
      if (frame.kind == FrameKind::Power) ++there.power;
      if (frame.kind == FrameKind::Beacon) ++there.beacon;
    } else if (frame.rxUtc && !plan.moved[i]) {
      blocks.Add(frame.kind, *frame.rxUtc, std::span<const double>(frame.values.data(), frame.valueCount));
    }
  }
  if (Status moved = SendMoves(plan.newMoveRows); !moved.ok()) return moved;
  if (Status sent = SendReceptions(plan); !sent.ok()) return sent;
  if (Status merged = MergeBlocks(blocks); !merged.ok()) return merged;
  if (Status remade = RemakeBlocks(plan.remake); !remade.ok()) return remade;
  // Added only once every step has succeeded, so a failed commit reports no found frames.
  found.sensor += there.sensor;
  found.power += there.power;
  found.beacon += there.beacon;
  return Status::Ok();
}

Status PostgresArchiveStore::SendNewFrames(const ReceptionPlan& plan) {
  // With no row to insert, no COPY is started.
  if (std::none_of(plan.inserted.begin(), plan.inserted.end(), [](bool inserted) { return inserted; })) {
    return Status::Ok();
  }
  std::string error;
  const auto failed = [&] { return Failure("cannot write to the archive", error.empty() ? db_->LastError() : error); };
  // Straight into the table, in binary form: no other statement and no
  // parsing on the server's side. The frames went in arrival order, so that
  // of two equal ones the first was kept, as the SQLite file keeps it.
  if (!db_->BeginCopy("COPY kestavon.frames(rx_utc, rx, bytes, origin, kind, obc, vals, beacon, source, batch, arrival)"
                      " FROM STDIN WITH (FORMAT binary)",
                      error)) {
    return failed();
  }
  // Rows are sent in pieces of about 256 KiB, so memory stays bounded however many frames were
  // staged.
  constexpr size_t kPieceBytes = 256 * 1024;
  std::string rows;
  rows.reserve(kPieceBytes + 4096);
  // The binary COPY header goes once at the start and the trailer once at the end. The pieces
  // between carry bare rows.
  rows += binary_copy::Header();
  for (size_t i = 0; i < staged_.size(); ++i) {
    if (!plan.inserted[i]) continue;
    const Staged& frame = staged_[i];
    const int64_t batch = slots_[frame.slot].id;
    binary_copy::FieldCount(rows, 11);
    rows.append(stagedRows_, frame.rowBegin, frame.rowEnd - frame.rowBegin);
    binary_copy::Int64(rows, batch);
    // Arrival is the batch id above bit 40 and the frame's count in its batch below it. For
    // example, batch 3, count 5 gives 3·2^40 + 5, so arrival order is batch order, then Add order.
    binary_copy::Int64(rows, batch << 40 | (frame.count & kCountMask));
    if (rows.size() >= kPieceBytes) {
      if (!db_->CopyData(rows, error)) return failed();
      rows.clear();
    }
  }
  rows += binary_copy::Trailer();
  if (!db_->CopyData(rows, error) || !db_->EndCopy(error)) return failed();
  return Status::Ok();
}

// Merges the accumulated summaries with stored blocks of the same level, index and kind. It then
// writes the results through staged_blocks with one upsert.
Status PostgresArchiveStore::MergeBlocks(archive::BlockAccumulator& pending) {
  if (pending.empty()) return Status::Ok();
  std::vector<Block> blocks;
  blocks.reserve(pending.size());
  pending.Drain([&](Block& block) { blocks.push_back(std::move(block)); });
  std::vector<int64_t> levels, indexes, kinds;
  for (const Block& block : blocks) {
    levels.push_back(block.level);
    indexes.push_back(block.index);
    kinds.push_back(static_cast<int>(block.kind));
  }
  // The stored blocks these frames fall into, read under the writers' lock.
  const Param keys[] = {Param::Text(ArrayText(levels)), Param::Text(ArrayText(indexes)), Param::Text(ArrayText(kinds))};
  Result stored = db_->Query(
      "SELECT level, idx, kind, vals FROM kestavon.blocks WHERE (level, idx, kind) IN"
      " (SELECT * FROM unnest($1::integer[], $2::bigint[], $3::smallint[]))",
      keys);
  if (!stored.Ok()) return Failure("cannot write to the archive", stored);
  // Maps each stored key to its result row for lookup as each new block is merged.
  std::map<std::tuple<int64_t, int64_t, int64_t>, int> storedRow;
  for (int row = 0; row < stored.Rows(); ++row) {
    storedRow[{IntAt(stored, row, 0), IntAt(stored, row, 1), IntAt(stored, row, 2)}] = row;
  }
  std::string rows;
  std::vector<uint8_t> bytes;
  CopyRow copy;
  for (Block& block : blocks) {
    const auto found = storedRow.find({block.level, block.index, static_cast<int>(block.kind)});
    if (found != storedRow.end()) {
      Block kept = block;
      // A stored block that does not unpack is not merged. The new block alone overwrites it.
      if (archive::UnpackBlock(stored.Bytes(found->second, 3), kept)) block.Merge(kept);
    }
    archive::PackBlock(block, bytes);
    copy.Int(block.level).Int(block.index).Int(static_cast<int>(block.kind)).Bytes(bytes).AppendTo(rows);
  }
  std::string error;
  // COPY into the temporary table, then a single INSERT ON CONFLICT. This avoids one statement per
  // block, and the table empties itself at commit.
  if (!db_->BeginCopy("COPY staged_blocks FROM STDIN", error) || !db_->CopyData(rows, error) || !db_->EndCopy(error)) {
    return Failure("cannot write to the archive", error.empty() ? db_->LastError() : error);
  }
  Result written = db_->Run(
      "INSERT INTO kestavon.blocks SELECT level, idx, kind, vals FROM staged_blocks"
      " ON CONFLICT (level, idx, kind) DO UPDATE SET vals = EXCLUDED.vals");
  if (!written.Ok()) return Failure("cannot write to the archive", written);
  return Status::Ok();
}

Status PostgresArchiveStore::BeginRead() {
  // Only the outermost call begins a transaction. Nested reads share its snapshot.
  if (readDepth_++ > 0) return Status::Ok();
  Result begun = db_->Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  if (!begun.Ok()) {
    // The depth is reset, so the next BeginRead tries again. Callers return before installing
    // their EndRead guard, so no EndRead follows a failed begin.
    readDepth_ = 0;
    return Failure("cannot read the archive", begun);
  }
  return Status::Ok();
}

void PostgresArchiveStore::EndRead() {
  // Commits the read-only transaction once the outermost reader ends. Each EndRead must match a
  // BeginRead that succeeded.
  if (--readDepth_ == 0) db_->Run("COMMIT");
}

Status PostgresArchiveStore::Scan(const archive::FrameRange& range,
                                  const std::function<bool(const archive::StoredFrame&)>& visit) {
  // There are no tables to read in an empty archive.
  if (empty_) return Status::Ok();
  if (Status begun = BeginRead(); !begun.ok()) return begun;
  // Ends the read on every return path, including failures inside the fetch loop.
  struct EndOnExit {
    PostgresArchiveStore* store;
    ~EndOnExit() { store->EndRead(); }
  } end{this};

  // The few sources and batches, by id.
  std::unordered_map<int64_t, std::string> sources;
  // Batch id to station. A NULL station is kept as nullopt, so such batches add no name.
  std::unordered_map<int64_t, std::optional<std::string>> stations;
  {
    Result named = db_->Query("SELECT id, name FROM kestavon.sources");
    if (!named.Ok()) return Failure("cannot read the archive", named);
    for (int row = 0; row < named.Rows(); ++row) sources[IntAt(named, row, 0)] = std::string(AsText(named.Bytes(row, 1)));
    Result batches = db_->Query("SELECT id, station FROM kestavon.batches");
    if (!batches.Ok()) return Failure("cannot read the archive", batches);
    for (int row = 0; row < batches.Rows(); ++row) {
      stations[IntAt(batches, row, 0)] =
          batches.IsNull(row, 1) ? std::nullopt : std::optional<std::string>(AsText(batches.Bytes(row, 1)));
    }
  }

  // Whether any frame has more than its row's reception.
  Result anyHeard = db_->Run("SELECT EXISTS(SELECT 1 FROM kestavon.receptions)");
  if (!anyHeard.Ok()) return Failure("cannot read the archive", anyHeard);
  // When the receptions table has no rows, the per-fetch reception query is skipped.
  const bool furtherReceptions = anyHeard.Text(0, 0) == "t";
  // The further receptions of the frames of one fetch, by the frame's key.
  struct Heard {
    int64_t batch = 0;
    int64_t rxUtc = 0;
    std::string rxText;
    int64_t source = 0;
  };
  // Keyed by the frame's receive instant, stored rx text and bytes: the same key a fetched row
  // yields.
  std::map<std::tuple<int64_t, std::string, std::string>, std::vector<Heard>> batchesOf;
  std::vector<std::string_view> names;
  std::vector<archive::StoredReception> further;

  // A counter makes each cursor name unique on this connection, so a scan started inside another's
  // visit does not clash.
  const std::string cursor = "frames_" + std::to_string(++cursors_);
  // An unbounded range starts at kNoInstant, which includes frames without a time. Otherwise a
  // missing lower bound starts at kNoInstant + 1, which leaves them out. A missing upper bound
  // reads to the largest instant.
  const Param bounds[] = {Param::Int(range.Unbounded() ? kNoInstant : range.from.value_or(kNoInstant + 1)),
                          Param::Int(range.to.value_or(std::numeric_limits<int64_t>::max()))};
  if (Result declared = db_->Run("DECLARE " + cursor + " NO SCROLL CURSOR FOR " + kScanSql, bounds); !declared.Ok()) {
    return Failure("cannot read the archive", declared);
  }
  // The first rows come in a small fetch: many scans stop after a few
  // (the frames without a receive time come first, and a view's edge).
  int fetchRows = kFirstFetchRows;
  // Buffers reused for each row. The frame's spans and text views point into them and into the
  // fetched result, so visit must copy anything it keeps.
  std::array<double, 16> values{};
  std::string rxText;
  static const std::string kUnknown;
  for (;;) {
    Result rows = db_->Query("FETCH " + std::to_string(fetchRows) + " FROM " + cursor);
    if (!rows.Ok()) return Failure("cannot read the archive", rows);
    batchesOf.clear();
    if (furtherReceptions && rows.Rows() > 0) {
      // Rows come ordered by rx_utc, so the first and last rows bound the receive instants of this
      // fetch. One query then covers all of them.
      const Param span[] = {Param::Int(IntAt(rows, 0, 0)), Param::Int(IntAt(rows, rows.Rows() - 1, 0))};
      Result heard = db_->Query(
          "SELECT frame_utc, frame_rx, bytes, batch, rx_utc, rx, source FROM kestavon.receptions"
          " WHERE frame_utc BETWEEN $1 AND $2 ORDER BY arrival",
          span);
      if (!heard.Ok()) return Failure("cannot read the archive", heard);
      for (int row = 0; row < heard.Rows(); ++row) {
        Heard& held = batchesOf[{IntAt(heard, row, 0), std::string(AsText(heard.Bytes(row, 1))),
                                 std::string(AsText(heard.Bytes(row, 2)))}]
                          .emplace_back();
        held.batch = IntAt(heard, row, 3);
        held.rxUtc = IntAt(heard, row, 4);
        held.rxText = AsText(heard.Bytes(row, 5));
        // Reception text left empty at storage is rebuilt from its instant, as for frames.
        if (held.rxText.empty()) archive::AppendTimeText(held.rxText, held.rxUtc, ' ');
        held.source = IntAt(heard, row, 6);
      }
    }
    for (int row = 0; row < rows.Rows(); ++row) {
      archive::StoredFrame frame;
      const int64_t rxUtc = IntAt(rows, row, 0);
      if (rxUtc != kNoInstant) frame.rxUtc = rxUtc;
      const std::span<const uint8_t> rx = rows.Bytes(row, 1);
      // Station-form text was not stored (see Add), so it is rebuilt from the instant.
      if (rx.empty() && frame.rxUtc) {
        rxText.clear();
        archive::AppendTimeText(rxText, *frame.rxUtc, ' ');
        frame.rxText = rxText;
      } else {
        frame.rxText = AsText(rx);
      }
      frame.bytes = rows.Bytes(row, 2);
      frame.kind = KindOf(IntAt(rows, row, 3));
      if (!rows.IsNull(row, 4)) frame.obcSeconds = IntAt(rows, row, 4);
      frame.values = std::span<const double>(values.data(), archive::UnpackValues(rows.Bytes(row, 5), values));
      frame.beaconUtf8 = AsText(rows.Bytes(row, 6));
      const auto source = sources.find(IntAt(rows, row, 7));
      frame.source = source == sources.end() ? kUnknown : source->second;
      const auto station = stations.find(IntAt(rows, row, 8));
      if (station != stations.end() && station->second) frame.station = *station->second;
      names.clear();
      if (frame.station) names.push_back(*frame.station);
      // One reception for the frame's own row, plus one for each further reception found below.
      frame.receptions = 1;
      further.clear();
      // Only timed frames can have further receptions, since Add records one only when both
      // instants are known.
      if (!batchesOf.empty() && frame.rxUtc) {
        const auto heard = batchesOf.find({rxUtc, std::string(AsText(rx)), std::string(AsText(frame.bytes))});
        if (heard != batchesOf.end()) {
          for (const Heard& h : heard->second) {
            ++frame.receptions;
            archive::StoredReception& stored = further.emplace_back();
            const auto other = stations.find(h.batch);
            if (other != stations.end() && other->second) {
              names.push_back(*other->second);
              stored.station = *other->second;
            }
            const auto from = sources.find(h.source);
            stored.source = from == sources.end() ? kUnknown : from->second;
            stored.rxText = h.rxText;
            stored.rxUtc = h.rxUtc;
          }
          // The frame's own station and its receptions' stations are merged, sorted and
          // deduplicated.
          std::sort(names.begin(), names.end());
          names.erase(std::unique(names.begin(), names.end()), names.end());
        }
      }
      frame.stations = names;
      frame.further = further;
      // A false return from visit stops the scan at once and closes the cursor.
      if (!visit(frame)) {
        db_->Run("CLOSE " + cursor);
        return Status::Ok();
      }
    }
    // A fetch shorter than asked for means the cursor is exhausted.
    if (rows.Rows() < fetchRows) break;
    fetchRows = kFetchRows;
  }
  db_->Run("CLOSE " + cursor);
  return Status::Ok();
}

Status PostgresArchiveStore::ReadBlockRows(int level, const archive::FrameRange& range, std::optional<FrameKind> kind,
                                           const std::string& columns,
                                           const std::function<bool(const Result&, int)>& row) {
  // An empty archive or an out-of-range level reads as no blocks, not as an error.
  if (empty_ || level < 0 || level >= archive::kBlockLevels) return Status::Ok();
  if (Status begun = BeginRead(); !begun.ok()) return begun;
  struct EndOnExit {
    PostgresArchiveStore* store;
    ~EndOnExit() { store->EndRead(); }
  } end{this};
  const std::string cursor = "blocks_" + std::to_string(++cursors_);
  // The range's instants become block indexes at this level. A missing bound becomes the extreme
  // index. A NULL kind parameter matches every kind.
  const Param params[] = {
      Param::Int(level),
      Param::Int(range.from ? archive::BlockIndex(level, *range.from) : std::numeric_limits<int64_t>::min()),
      Param::Int(range.to ? archive::BlockIndex(level, *range.to) : std::numeric_limits<int64_t>::max()),
      kind ? Param::Int(static_cast<int>(*kind)) : Param::Null()};
  // Planned for reading to the end, as block scans nearly always do (a
  // cursor is otherwise planned for its first rows: an index walk that
  // takes ten times as long over a whole level).
  db_->Run("SET LOCAL cursor_tuple_fraction = 1");
  Result declared = db_->Run("DECLARE " + cursor + " NO SCROLL CURSOR FOR SELECT idx, kind, " + columns +
                                 " FROM kestavon.blocks"
                                 " WHERE level = $1 AND idx BETWEEN $2 AND $3 AND ($4::smallint IS NULL OR kind = $4)"
                                 " ORDER BY idx, kind",
                             params);
  // The setting only needs to hold while DECLARE plans the query. Resetting it keeps later
  // statements of the read transaction planned as usual.
  db_->Run("RESET cursor_tuple_fraction");
  if (!declared.Ok()) return Failure("cannot read the archive", declared);
  const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM " + cursor;
  for (;;) {
    Result rows = db_->Query(fetch);
    if (!rows.Ok()) return Failure("cannot read the archive", rows);
    for (int at = 0; at < rows.Rows(); ++at) {
      if (!row(rows, at)) {
        db_->Run("CLOSE " + cursor);
        return Status::Ok();
      }
    }
    // A short fetch means the cursor is exhausted.
    if (rows.Rows() < kFetchRows) break;
  }
  db_->Run("CLOSE " + cursor);
  return Status::Ok();
}

Status PostgresArchiveStore::ScanBlocks(int level, const archive::FrameRange& range, std::optional<FrameKind> kind,
                                        const std::function<bool(const Block&)>& visit) {
  // Archives made before version 4 have no stored top level. Its blocks are built from the level
  // below.
  if (level == archive::kBlockLevels - 1 && !hasTopLevel_) return BlocksFromFinerLevel(level, range, kind, visit);
  Block block;
  block.level = level;
  return ReadBlockRows(level, range, kind, "vals", [&](const Result& rows, int row) {
    block.index = IntAt(rows, row, 0);
    block.kind = KindOf(IntAt(rows, row, 1));
    // A block that does not read as one is left out; the frames stay.
    return !archive::UnpackBlock(rows.Bytes(row, 2), block) || visit(block);
  });
}

Status PostgresArchiveStore::ScanBlockSpans(int level, const archive::FrameRange& range,
                                            std::optional<FrameKind> kind,
                                            const std::function<bool(const archive::BlockSpan&)>& visit) {
  if (level == archive::kBlockLevels - 1 && !hasTopLevel_) return ArchiveStore::ScanBlockSpans(level, range, kind, visit);
  archive::BlockSpan span;
  // The first 24 bytes of each block (its count and times) and its length:
  // a twentieth of the envelopes' bytes.
  return ReadBlockRows(level, range, kind, "substring(vals from 1 for 24), length(vals)::bigint",
                       [&](const Result& rows, int row) {
                         span.index = IntAt(rows, row, 0);
                         span.kind = KindOf(IntAt(rows, row, 1));
                         return !archive::UnpackBlockSpan(rows.Bytes(row, 2), static_cast<size_t>(IntAt(rows, row, 3)),
                                                          span) ||
                                visit(span);
                       });
}

Status PostgresArchiveStore::Stations(std::vector<std::string>& stations) {
  stations.clear();
  if (empty_) return Status::Ok();
  // bytea sorts byte by byte, as SQLite sorts its text.
  Result rows = db_->Query("SELECT DISTINCT station FROM kestavon.batches WHERE station IS NOT NULL ORDER BY station");
  if (!rows.Ok()) return Failure("cannot read the archive", rows);
  for (int row = 0; row < rows.Rows(); ++row) stations.emplace_back(AsText(rows.Bytes(row, 0)));
  return Status::Ok();
}

Status PostgresArchiveStore::SetBookmark(std::string_view name, std::string_view value) {
  // Kept until Commit writes it. Bookmark sees it earlier.
  bookmarks_.emplace_back(name, value);
  return Status::Ok();
}

Status PostgresArchiveStore::Bookmark(std::string_view name, std::optional<std::string>& value) {
  value.reset();
  if (empty_) return Status::Ok();
  // The one set in this transaction, if any, as a read within it would see.
  for (auto kept = bookmarks_.rbegin(); kept != bookmarks_.rend(); ++kept) {
    if (kept->first == name) {
      value = kept->second;
      return Status::Ok();
    }
  }
  const Param key[] = {Param::Bytes(AsBytes(name))};
  Result row = db_->Query("SELECT value FROM kestavon.bookmarks WHERE name = $1", key);
  if (!row.Ok()) return Failure("cannot read the archive", row);
  // No row leaves the value unset. The name is unique, so at most one row matches.
  if (row.Rows() == 1) value = std::string(AsText(row.Bytes(0, 0)));
  return Status::Ok();
}

Status PostgresArchiveStore::FurtherReceptions(long long& count) {
  count = 0;
  if (empty_) return Status::Ok();
  // Only further receptions are counted. A frame's own reception is not a row in this table.
  Result rows = db_->Query("SELECT count(*) FROM kestavon.receptions");
  if (!rows.Ok() || rows.Rows() != 1) return Failure("cannot read the archive", rows);
  count = IntAt(rows, 0, 0);
  return Status::Ok();
}

Status PostgresArchiveStore::Sources(std::vector<std::string>& sources) {
  sources.clear();
  if (empty_) return Status::Ok();
  Result rows = db_->Query("SELECT name FROM kestavon.sources ORDER BY name");
  if (!rows.Ok()) return Failure("cannot read the archive", rows);
  for (int row = 0; row < rows.Rows(); ++row) sources.emplace_back(AsText(rows.Bytes(row, 0)));
  return Status::Ok();
}

// Problems go to the callback, and the status stays Ok. Only a failing query about the check
// itself fails the call.
Status PostgresArchiveStore::CheckStorage(const std::function<void(const std::string&)>& problem) {
  if (empty_) return Status::Ok();
  Result amcheck = db_->Run("SELECT count(*) FROM pg_catalog.pg_extension WHERE extname = 'amcheck'");
  if (!amcheck.Ok()) return Failure("cannot check the archive", amcheck);
  // With amcheck installed, each index in the schema is checked. The second argument, true, also
  // checks that every heap tuple appears in the index.
  if (amcheck.Int(0, 0).value_or(0) > 0) {
    Result indexes = db_->Run(
        "SELECT c.relname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid = i.indexrelid"
        " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'kestavon' ORDER BY 1");
    if (!indexes.Ok()) return Failure("cannot check the archive", indexes);
    for (int row = 0; row < indexes.Rows(); ++row) {
      const std::string name(indexes.Text(row, 0));
      const Param index[] = {Param::Text("kestavon." + name)};
      Result checked = db_->Run("SELECT bt_index_check($1::regclass, true)", index);
      if (!checked.Ok()) problem("index " + name + ": " + checked.Error());
    }
    return Status::Ok();
  }
  // Without amcheck, a full count of each table serves as a read test of its pages.
  for (const char* table : {"frames", "blocks", "batches", "sources"}) {
    Result read = db_->Run(std::string("SELECT count(*) FROM kestavon.") + table);
    if (!read.Ok()) problem(std::string("table ") + table + ": " + read.Error());
  }
  return Status::Ok();
}

Status PostgresArchiveStore::Size(long long& bytes) {
  bytes = 0;
  if (empty_) return Status::Ok();
  // Sums over ordinary tables ('r') of the schema. pg_total_relation_size also includes their
  // indexes and TOAST data.
  Result size = db_->Run(
      "SELECT coalesce(sum(pg_total_relation_size(c.oid)), 0) FROM pg_catalog.pg_class c"
      " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'kestavon' AND c.relkind = 'r'");
  if (!size.Ok()) return Failure("cannot read the archive", size);
  // A sum with no tables is turned into 0 by coalesce, and a NULL result by value_or.
  bytes = size.Int(0, 0).value_or(0);
  return Status::Ok();
}

}  // namespace kestavon::archive_postgres
