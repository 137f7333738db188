#include "archive/sqlite/sqlite_archive_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "archive/archive_time.h"
#include "archive/value_blob.h"

namespace kestavon::archive {
namespace {

// Frames whose receive text is no valid date and time sort before all others.
constexpr int64_t kNoInstant = std::numeric_limits<int64_t>::min();
constexpr int kBusyWaitMs = 2000;

// Asks the system to start writing what it holds of `file` for the disk,
// without waiting. The WAL is flushed to the disk at the next checkpoint:
// begun commit by commit, that flush has little left to wait for. Only a
// hint: nothing is said when it cannot be given.
void StartWriteback(const std::string& file) {
#ifdef __linux__
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
#else
  (void)file;
#endif
}

// How an archive opened for reading is read. SQLite reads an archive in WAL
// mode through its -shm file, which it makes beside the archive when it is
// missing; where it cannot (a folder the user may not write, a read-only
// mount), an archive whose -wal holds nothing is all in the file itself and
// is read as a file nobody changes. A -wal with frames in it can be read only
// with a -shm.
enum class ReadWay { Shared, Immutable, NeedsShm };

ReadWay HowToRead(const std::string& path) {
  std::array<unsigned char, 20> header{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadWay::Shared;
  const ssize_t got = ::read(fd, header.data(), header.size());
  ::close(fd);
  // Bytes 18 and 19 of the header (the versions to read and to write) are 2
  // in WAL mode.
  const bool wal = got == static_cast<ssize_t>(header.size()) && header[18] == 2 && header[19] == 2;
  struct stat info {};
  if (!wal || ::stat((path + "-shm").c_str(), &info) == 0) return ReadWay::Shared;
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK) == 0) return ReadWay::Shared;
  if (::stat((path + "-wal").c_str(), &info) == 0 && info.st_size > 0) return ReadWay::NeedsShm;
  return ReadWay::Immutable;
}

// Whether the file begins as every SQLite database does: one that then does
// not read as a database is a damaged one, not a file of another kind.
bool LooksLikeSqlite(const std::string& path) {
  static constexpr char kMagic[] = "SQLite format 3";  // and its NUL
  std::array<char, sizeof kMagic> header{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = ::read(fd, header.data(), header.size());
  ::close(fd);
  return got == static_cast<ssize_t>(header.size()) && std::memcmp(header.data(), kMagic, sizeof kMagic) == 0;
}

// Binds `block` to an insert into the blocks table and runs it: SQLITE_OK,
// or the failing step's code.
int WriteBlock(sqlite::Statement& write, const Block& block, std::vector<uint8_t>& bytes) {
  sqlite::ResetOnExit reset(write);
  PackBlock(block, bytes);
  write.BindInt(1, block.level);
  write.BindInt(2, block.index);
  write.BindInt(3, static_cast<int>(block.kind));
  write.BindBlob(4, bytes);
  const int step = write.Step();
  return step == SQLITE_DONE ? SQLITE_OK : step;
}

// The schema, one step per version: step k brings version k to k + 1. All
// steps a file needs run in one transaction.
constexpr std::array<const char*, kSchemaVersion> kMigrations = {
    // 0 -> 1
    "CREATE TABLE batches(id INTEGER PRIMARY KEY, added_at INTEGER NOT NULL, station TEXT);"
    "CREATE TABLE sources(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE);"
    // rx: the receive text, empty when it is the station form of rx_utc
    // ("2026-05-01 06:00:59", nearly every frame), which gives it back.
    // origin: 0 for a frame with a receive time; else source id << 40 | place,
    // which keeps frames without one apart.
    "CREATE TABLE frames("
    "  rx_utc INTEGER NOT NULL, rx BLOB NOT NULL, bytes BLOB NOT NULL, origin INTEGER NOT NULL,"
    "  kind INTEGER NOT NULL, obc INTEGER, vals BLOB, beacon TEXT,"
    "  source INTEGER NOT NULL, batch INTEGER NOT NULL,"
    "  PRIMARY KEY(rx_utc, rx, bytes, origin)) WITHOUT ROWID;",
    // 1 -> 2: envelopes per block of receive time (FillBlocks fills it from
    // the frames already there). vals: PackBlock's bytes.
    "CREATE TABLE blocks(level INTEGER NOT NULL, idx INTEGER NOT NULL, kind INTEGER NOT NULL, vals BLOB NOT NULL,"
    "  PRIMARY KEY(level, idx, kind)) WITHOUT ROWID;",
    // 2 -> 3: each frame's place in the order of arrival, batch id << 40 |
    // the frame's count in its batch (ArrivalOf). The frames already there
    // get 0 and keep among themselves the order they were read in before
    // (kScanOrder), ahead of any frame of the same instant added later.
    "ALTER TABLE frames ADD COLUMN arrival INTEGER NOT NULL DEFAULT 0;",
    // 3 -> 4: who received what. A frame's row is its earliest reception
    // (its batch, source, receive instant and text, arrival), so every frame
    // already there has its one reception; this table keeps each further
    // one: its own receive instant and text, batch, source and arrival, and
    // the frame's key (frame_utc, frame_rx, bytes; such frames all have a
    // valid receive time, so origin 0). A frame received by another station
    // within match_window_seconds of it is the same frame (sqlite_receptions.cpp).
    "CREATE TABLE receptions("
    "  rx_utc INTEGER NOT NULL, rx BLOB NOT NULL, bytes BLOB NOT NULL, batch INTEGER NOT NULL,"
    "  source INTEGER NOT NULL, arrival INTEGER NOT NULL, frame_utc INTEGER NOT NULL, frame_rx BLOB NOT NULL,"
    "  PRIMARY KEY(rx_utc, rx, bytes, batch)) WITHOUT ROWID;"
    "CREATE INDEX receptions_of_frame ON receptions(frame_utc, frame_rx, bytes);"
    "CREATE TABLE settings(name TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "INSERT INTO settings VALUES('match_window_seconds', 30);",
    // 4 -> 5: blocks of the coarsest level (six hours), which a view of a
    // whole mission reads; FillLevelFromFiner makes them of the level below.
    "",
};

// Blocks waiting to be merged into the table before the accumulator holds
// more than this many (a bound on memory between commits).
constexpr size_t kPendingBlocks = 4096;

constexpr char kScanColumns[] = "SELECT rx_utc, rx, bytes, kind, obc, vals, beacon, source, batch FROM frames ";
// Frames in order of receive instant and, within one, of arrival. The rows
// lie in order of their instant, so only the frames of one instant are
// sorted as they are read. An archive of version 2 or older read as it is
// has no arrival: the order of its key.
constexpr char kScanOrder[] = " ORDER BY rx_utc, arrival, rx, bytes, origin";
constexpr char kScanOrderWithoutArrival[] = " ORDER BY rx_utc, rx, bytes, origin";

// A frame's place in the order of arrival: the batches in the order they
// began, the frames of a batch in the order they came.
int64_t ArrivalOf(int64_t batch, int64_t countInBatch) {
  return batch << 40 | (countInBatch & ((int64_t{1} << 40) - 1));
}

}  // namespace

std::vector<std::string> SqliteArchiveStore::FilesAt(const std::string& path) {
  return {path, path + "-wal", path + "-shm"};
}

Status SqliteArchiveStore::Size(long long& bytes) {
  bytes = 0;
  for (const std::string& file : {path_, path_ + "-wal"}) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) bytes += info.st_size;
  }
  return Status::Ok();
}

SqliteArchiveStore::~SqliteArchiveStore() {
  // Uncommitted frames are dropped, as a killed run would drop them.
  if (inTransaction_) db_.Execute("ROLLBACK");
}

Status SqliteArchiveStore::Failure(const std::string& what, int result, int systemError) {
  std::string why = db_.IsOpen() ? db_.ErrorText() : sqlite3_errstr(result);
  if (why.empty() || why == "not an error") why = sqlite3_errstr(result);
  // The system's own word for a failed write (a full disk, a file too large).
  // SQLite keeps it for a failure within a statement, not always for one
  // in a commit: then the caller's errno, cleared before the commit, says it.
  int error = db_.IsOpen() ? sqlite3_system_errno(db_.Handle()) : 0;
  if (error == 0 && (result & 0xFF) == SQLITE_IOERR) error = systemError;
  if (error != 0) why += " (" + std::string(std::strerror(error)) + ")";
  if ((result & 0xFF) == SQLITE_CORRUPT || (result & 0xFF) == SQLITE_NOTADB) {
    return DamagedArchive(path_ + ": " + what + ": " + why);
  }
  return Status::Failed(path_ + ": " + what + ": " + why);
}

int SqliteArchiveStore::Patiently(const std::function<int()>& step) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int result = step();
    if ((result & 0xFF) != SQLITE_BUSY && (result & 0xFF) != SQLITE_LOCKED) return result;
    if (hooks_.giveUp && hooks_.giveUp()) return result;
    const auto waited = std::chrono::steady_clock::now() - start;
    if (!waitSaid_ && waited >= std::chrono::milliseconds(kBusyWaitMs) && hooks_.waiting) {
      waitSaid_ = true;
      hooks_.waiting();
    }
    if (waited >= patience_) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Status SqliteArchiveStore::Open(const std::string& path, OpenMode mode, std::unique_ptr<SqliteArchiveStore>& store,
                                WaitHooks hooks) {
  store.reset();
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) return Status::Failed(path + ": not a regular file");
  if (!exists && mode == OpenMode::Reading) return Status::Failed(path + ": no archive there");
  if (mode == OpenMode::Adding) {
    // A file without any write permission is read-only also for a user
    // whom the system would let write it.
    if (exists && (::access(path.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0)) {
      return Status::Failed(path + ": the archive is read-only; nothing was added");
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    if (::access(folder.c_str(), W_OK) != 0) {
      // A folder that is not there (or not a folder) is no read-only one.
      const int error = errno;
      if (error != EACCES && error != EROFS && error != EPERM) {
        return Status::Failed(path + ": " + std::generic_category().message(error) + "; nothing was added");
      }
      return Status::Failed(path + ": its folder is read-only; nothing was added");
    }
  }

  // SQLite's memory statistics take a lock for every allocation, which an
  // add makes several of per frame; nothing here reads them. (Only possible
  // before SQLite's first use in the process; later it is refused, harmlessly.)
  static const int noMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)noMemoryStatistics;
  std::unique_ptr<SqliteArchiveStore> opened(new SqliteArchiveStore(path));
  sqlite::Database& db = opened->db_;
  opened->hooks_ = std::move(hooks);
  const int flags = mode == OpenMode::Adding ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  const ReadWay way = mode == OpenMode::Reading ? HowToRead(path) : ReadWay::Shared;
  if (way == ReadWay::NeedsShm) {
    return Status::Failed(path + ": cannot read the archive: its -wal file holds frames that can be read only with a "
                                 "-shm file beside it, which cannot be made in its folder");
  }
  if (const int result = way == ReadWay::Immutable ? db.OpenImmutable(path) : db.Open(path, flags | SQLITE_OPEN_NOMUTEX);
      result != SQLITE_OK) {
    return opened->Failure("cannot open the archive", result);
  }
  sqlite3_busy_timeout(db.Handle(), kBusyWaitMs);
  if (mode == OpenMode::Adding && db.ReadOnly()) {
    return Status::Failed(path + ": the archive is read-only; nothing was added");
  }
  int64_t version = 0;
  Status identified = opened->Identify(mode, version);
  if (!identified.ok() && mode == OpenMode::Reading && way == ReadWay::Shared &&
      (opened->identifyResult_ & 0xFF) == SQLITE_READONLY && ::access(path.c_str(), W_OK) == 0) {
    // A writer killed half-way through its first commit leaves a journal
    // that only a connection that may write can take up (SQLite rebuilds its
    // index in the -shm; the archive itself is not changed). The user may
    // write it: that is done, then it is read as it stands.
    {
      sqlite::Database recovering;
      if (recovering.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX) == SQLITE_OK) {
        sqlite3_busy_timeout(recovering.Handle(), kBusyWaitMs);
        int64_t tables = 0;
        recovering.QueryInt("SELECT count(*) FROM sqlite_master", tables);
      }
    }
    identified = opened->Identify(mode, version);
  }
  if (!identified.ok()) return identified;
  if (mode == OpenMode::Adding) {
    // A new archive gets large pages: a frame's row is a few hundred bytes,
    // and fewer, fuller pages mean less to write and to search per frame.
    if (version == 0) db.Execute("PRAGMA page_size=16384");
    if (const int result = opened->Patiently([&] { return db.Execute("PRAGMA journal_mode=WAL"); });
        result != SQLITE_OK) {
      return opened->Failure("cannot open the archive", result);
    }
    // Committed frames survive a killed process without a flush to the disk
    // per commit; the flushes come with the checkpoints (WalCheckpointer,
    // set up below). The page cache holds a whole transaction of frames
    // (kFramesPerTransaction).
    db.Execute("PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384");
    if (Status status = opened->Migrate(); !status.ok()) return status;
  } else if (version < 1 && !opened->empty_) {
    return Status::Failed(path + ": the archive is of an older version (" + std::to_string(version) +
                          "); adding to it brings it up to date");
  }
  // An archive read as it is (version 1) has no blocks table yet.
  opened->hasBlocks_ = !opened->empty_ && (mode == OpenMode::Adding || version >= 2);
  opened->hasArrival_ = mode == OpenMode::Adding || version >= 3;
  opened->hasTopLevel_ = mode == OpenMode::Adding || version >= 5;
  opened->hasReceptions_ = !opened->empty_ && (mode == OpenMode::Adding || version >= 4);
  if (Status status = opened->Prepare(); !status.ok()) return status;
  if (mode == OpenMode::Adding) {
    // Checkpoints beside the adding, in place of the writer's own at its
    // commits (which the hook replaces).
    opened->checkpointer_ = std::make_unique<WalCheckpointer>(path);
    sqlite3_wal_hook(
        db.Handle(),
        [](void* checkpointer, sqlite3*, const char*, int frames) {
          static_cast<WalCheckpointer*>(checkpointer)->Committed(frames);
          return SQLITE_OK;
        },
        opened->checkpointer_.get());
  }
  store = std::move(opened);
  return Status::Ok();
}

// Whose file this is, read without writing a byte: the application id and
// the schema version from the header, and whether it holds any table.
Status SqliteArchiveStore::Identify(OpenMode mode, int64_t& version) {
  int64_t application = 0;
  int64_t tables = 0;
  // One read transaction, so that a second run creating the archive at the
  // same moment is seen before or after, never half-way.
  const int result = Patiently([&] {
    int step = db_.Execute("BEGIN");
    if (step == SQLITE_OK) step = db_.QueryInt("PRAGMA application_id", application);
    if (step == SQLITE_OK) step = db_.QueryInt("PRAGMA user_version", version);
    if (step == SQLITE_OK) step = db_.QueryInt("SELECT count(*) FROM sqlite_master", tables);
    db_.Execute("COMMIT");
    return step;
  });
  identifyResult_ = result;
  if ((result & 0xFF) == SQLITE_NOTADB && !LooksLikeSqlite(path_)) {
    return Status::Failed(path_ + ": not an archive of this program (not a database); it was not changed");
  }
  if (result != SQLITE_OK) return Failure("cannot read the archive", result);
  const bool empty = application == 0 && tables == 0 && version == 0;
  if (empty) {
    // A file that an add created and was stopped before it set it up: an
    // archive with nothing in it yet.
    empty_ = mode == OpenMode::Reading;
    return Status::Ok();
  }
  if (application != kApplicationId) {
    return Status::Failed(path_ + ": not an archive of this program; it was not changed");
  }
  if (version > kSchemaVersion) {
    return Status::Failed(path_ + ": the archive was made by a newer version of the program (archive version " +
                          std::to_string(version) + ", this program knows " + std::to_string(kSchemaVersion) +
                          "); it was not changed");
  }
  return Status::Ok();
}

// Brings the schema to kSchemaVersion in one transaction; a second run that
// opened the same new file at the same time finds it done.
Status SqliteArchiveStore::Migrate() {
  if (const int result = Patiently([&] { return db_.Execute("BEGIN IMMEDIATE"); }); result != SQLITE_OK) {
    return Failure("cannot open the archive", result);
  }
  int64_t version = 0;
  int64_t application = 0;
  int result = db_.QueryInt("PRAGMA user_version", version);
  if (result == SQLITE_OK) result = db_.QueryInt("PRAGMA application_id", application);
  if (result == SQLITE_OK && application != 0 && application != kApplicationId) {
    db_.Execute("ROLLBACK");
    return Status::Failed(path_ + ": not an archive of this program; it was not changed");
  }
  if (result == SQLITE_OK && version > kSchemaVersion) {
    db_.Execute("ROLLBACK");
    return Status::Failed(path_ + ": the archive was made by a newer version of the program; it was not changed");
  }
  for (int64_t step = version; result == SQLITE_OK && step < kSchemaVersion; ++step) {
    result = db_.Execute(kMigrations[static_cast<size_t>(step)]);
    // FillBlocks makes every level; the coarsest is made of the finer
    // one's blocks only where those were there before.
    if (result == SQLITE_OK && step == 1) result = FillBlocks();
    if (result == SQLITE_OK && step == 4 && version >= 2) result = FillLevelFromFiner(kBlockLevels - 1);
  }
  if (result == SQLITE_OK && version < kSchemaVersion) {
    const std::string stamp = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                              ";PRAGMA user_version=" + std::to_string(kSchemaVersion);
    result = db_.Execute(stamp.c_str());
  }
  if (result == SQLITE_OK) result = Patiently([&] { return db_.Execute("COMMIT"); });
  if (result != SQLITE_OK) {
    Status status = Failure("cannot set up the archive", result);
    db_.Execute("ROLLBACK");
    return status;
  }
  return Status::Ok();
}

Status SqliteArchiveStore::Prepare() {
  if (empty_) return Status::Ok();
  int result = SQLITE_OK;
  if (!db_.ReadOnly()) {
    result = db_.Prepare("INSERT OR IGNORE INTO frames VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)", insert_);
  }
  if (result == SQLITE_OK && !db_.ReadOnly()) {
    result = db_.Prepare("SELECT 1 FROM frames WHERE rx_utc = ?1 AND rx = ?2 AND bytes = ?3 AND origin = ?4", find_);
  }
  if (result == SQLITE_OK && !db_.ReadOnly()) {
    result = db_.Prepare("SELECT vals FROM blocks WHERE level = ?1 AND idx = ?2 AND kind = ?3", blockSelect_);
  }
  if (result == SQLITE_OK && !db_.ReadOnly()) {
    result = db_.Prepare("INSERT OR REPLACE INTO blocks VALUES(?1, ?2, ?3, ?4)", blockWrite_);
  }
  if (result == SQLITE_OK && hasReceptions_) {
    result = db_.QueryInt("SELECT coalesce((SELECT value FROM settings WHERE name = 'match_window_seconds'), 30)",
                          matchWindow_);
  }
  if (result == SQLITE_OK && hasReceptions_ && !db_.ReadOnly()) {
    result = db_.Prepare(
        "SELECT (SELECT station FROM batches WHERE id = f.batch) IS ?4 FROM frames f"
        " WHERE rx_utc = ?1 AND rx = ?2 AND bytes = ?3 AND origin = 0",
        sameKey_);
  }
  if (result == SQLITE_OK && hasReceptions_ && !db_.ReadOnly()) {
    result = db_.Prepare(
        "SELECT 1 FROM receptions r JOIN batches b ON b.id = r.batch"
        " WHERE r.rx_utc = ?1 AND r.rx = ?2 AND r.bytes = ?3 AND b.station IS ?4 LIMIT 1",
        ownReception_);
  }
  if (result == SQLITE_OK && hasReceptions_ && !db_.ReadOnly()) {
    // The frames of these bytes within the window that the station has
    // no reception of: neither their row nor one in receptions is its.
    result = db_.Prepare(
        "SELECT f.rx_utc, f.rx FROM frames f"
        " WHERE f.rx_utc BETWEEN ?1 AND ?2 AND f.bytes = ?3 AND f.origin = 0"
        "  AND (SELECT station FROM batches WHERE id = f.batch) IS NOT ?4"
        "  AND NOT EXISTS (SELECT 1 FROM receptions r JOIN batches b ON b.id = r.batch"
        "   WHERE r.frame_utc = f.rx_utc AND r.frame_rx = f.rx AND r.bytes = f.bytes AND b.station IS ?4)"
        " ORDER BY abs(f.rx_utc - ?5), f.rx_utc, f.arrival LIMIT 1",
        nearest_);
  }
  if (result == SQLITE_OK && hasReceptions_ && !db_.ReadOnly()) {
    result = db_.Prepare("INSERT OR IGNORE INTO receptions VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", receptionInsert_);
  }
  const char* order = hasArrival_ ? kScanOrder : kScanOrderWithoutArrival;
  if (result == SQLITE_OK) result = db_.Prepare(std::string(kScanColumns) + order, scanAll_);
  if (result == SQLITE_OK) {
    result = db_.Prepare(std::string(kScanColumns) + "WHERE rx_utc BETWEEN ?1 AND ?2" + order, scanRange_);
  }
  return result == SQLITE_OK ? Status::Ok() : Failure("cannot read the archive", result);
}

Status SqliteArchiveStore::BeginBatch(std::string_view station, int64_t addedAtUtc) {
  station_.assign(station);
  hasStation_ = !station.empty();
  addedAt_ = addedAtUtc;
  batch_ = 0;  // made with the first frame, so that a batch that adds nothing leaves no trace
  othersKnown_ = false;
  return Status::Ok();
}

Status SqliteArchiveStore::BeginWrite() {
  if (inTransaction_) return Status::Ok();
  if (const int result = Patiently([&] { return db_.Execute("BEGIN IMMEDIATE"); }); result != SQLITE_OK) {
    return Failure("cannot write to the archive", result);
  }
  inTransaction_ = true;
  framesInTransaction_ = 0;
  othersKnown_ = false;  // another station's writer may have added meanwhile
  return Status::Ok();
}

Status SqliteArchiveStore::BeginSource(std::string_view source) {
  if (Status status = BeginWrite(); !status.ok()) return status;
  sqlite::Statement insert;
  sqlite::Statement select;
  int result = db_.Prepare("INSERT OR IGNORE INTO sources(name) VALUES(?1)", insert);
  if (result == SQLITE_OK) {
    insert.BindBlob(1, {reinterpret_cast<const uint8_t*>(source.data()), source.size()});
    result = insert.Step();
    if (result == SQLITE_DONE) result = SQLITE_OK;
  }
  if (result == SQLITE_OK) result = db_.Prepare("SELECT id FROM sources WHERE name = ?1", select);
  if (result == SQLITE_OK) {
    select.BindBlob(1, {reinterpret_cast<const uint8_t*>(source.data()), source.size()});
    result = select.Step();
    if (result == SQLITE_ROW) {
      source_ = select.Int(0);
      result = SQLITE_OK;
    }
  }
  return result == SQLITE_OK ? Status::Ok() : Failure("cannot write to the archive", result);
}

Status SqliteArchiveStore::Add(const ArchivedFrame& frame, bool& added) {
  added = false;
  if (Status status = BeginWrite(); !status.ok()) return status;
  if (batch_ == 0) {
    sqlite::Statement insert;
    int result = db_.Prepare("INSERT INTO batches(added_at, station) VALUES(?1, ?2)", insert);
    if (result == SQLITE_OK) {
      insert.BindInt(1, addedAt_);
      if (hasStation_) {
        insert.BindText(2, station_);
      } else {
        insert.BindNull(2);
      }
      result = insert.Step();
    }
    if (result != SQLITE_DONE) return Failure("cannot write to the archive", result);
    batch_ = sqlite3_last_insert_rowid(db_.Handle());
    countInBatch_ = 0;
  }
  const int64_t rxUtc = frame.rxUtc.value_or(kNoInstant);
  std::string_view rx = frame.rxText;
  if (frame.rxUtc && frame.rxInStationForm) rx = {};
  const std::span<const uint8_t> rxBytes(reinterpret_cast<const uint8_t*>(rx.data()), rx.size());
  const int64_t origin = frame.rxText.empty() ? (source_ << 40 | (frame.place & ((int64_t{1} << 40) - 1))) : 0;
  const int64_t arrival = ArrivalOf(batch_, countInBatch_++);
  // Only a frame with a receive time can have been received by another
  // station too; an archive of one station's frames is added to as before.
  if (frame.rxUtc && hasReceptions_ && frame.receptionOf) {
    bool handled = false;
    if (Status status = AddReceptionOf(frame, rxBytes, arrival, handled); !status.ok() || handled) return status;
  } else if (frame.rxUtc && hasReceptions_ && !frame.asItWas) {
    if (!othersKnown_) {
      if (const int result = FindOtherStations(); result != SQLITE_OK) return Failure("cannot read the archive", result);
    }
    if (othersHere_) {
      bool handled = false;
      if (Status status = AddReception(frame, rxBytes, arrival, handled); !status.ok() || handled) return status;
    }
  }
  // After a frame the archive held, the next one is looked up first: a file
  // added again is all such frames, and a lookup does less than an insert
  // that finds its row taken. After a new frame, the insert is tried at once.
  if (lastWasThere_) {
    sqlite::ResetOnExit resetFind(find_);
    find_.BindInt(1, rxUtc);
    find_.BindBlob(2, rxBytes);
    find_.BindBlob(3, frame.bytes);
    find_.BindInt(4, origin);
    const int found = find_.Step();
    if (found == SQLITE_ROW) return Status::Ok();
    if (found != SQLITE_DONE) return Failure("cannot read the archive", found);
  }
  sqlite::ResetOnExit reset(insert_);
  insert_.BindInt(1, rxUtc);
  insert_.BindBlob(2, rxBytes);
  insert_.BindBlob(3, frame.bytes);
  insert_.BindInt(4, origin);
  insert_.BindInt(5, static_cast<int>(frame.kind));
  if (frame.obcSeconds) {
    insert_.BindInt(6, *frame.obcSeconds);
  } else {
    insert_.BindNull(6);
  }
  if (frame.kind == FrameKind::Beacon) {
    insert_.BindNull(7);
    insert_.BindText(8, frame.beaconUtf8);
  } else {
    PackValues(frame.values, valueBytes_);
    insert_.BindBlob(7, valueBytes_);
    insert_.BindNull(8);
  }
  // Bindings last from one insert to the next: these two change seldom.
  if (source_ != boundSource_) insert_.BindInt(9, boundSource_ = source_);
  if (batch_ != boundBatch_) insert_.BindInt(10, boundBatch_ = batch_);
  insert_.BindInt(11, arrival);
  const int result = insert_.Step();
  if (result != SQLITE_DONE) return Failure("cannot write to the archive", result);
  added = db_.Changes() == 1;
  lastWasThere_ = !added;
  framesInTransaction_ += added ? 1 : 0;
  if (added && outbox_ && outbox_->Following()) {
    if (const int entered = outbox_->FrameAdded(rxUtc, rxBytes, frame.bytes, origin); entered != SQLITE_OK) {
      return Failure("cannot write the outbox", entered);
    }
  }
  if (added && frame.rxUtc) {
    pendingBlocks_.Add(frame.kind, *frame.rxUtc, frame.kind == FrameKind::Beacon ? std::span<const double>() : frame.values);
    if (pendingBlocks_.size() > kPendingBlocks) {
      if (const int flushed = FlushBlocks(); flushed != SQLITE_OK) return Failure("cannot write to the archive", flushed);
    }
  }
  return Status::Ok();
}

int SqliteArchiveStore::FlushBlocks() {
  int result = SQLITE_OK;
  std::vector<uint8_t> bytes;
  pendingBlocks_.Drain([&](Block& block) {
    if (result != SQLITE_OK) return;
    {
      sqlite::ResetOnExit reset(blockSelect_);
      blockSelect_.BindInt(1, block.level);
      blockSelect_.BindInt(2, block.index);
      blockSelect_.BindInt(3, static_cast<int>(block.kind));
      const int step = blockSelect_.Step();
      if (step == SQLITE_ROW) {
        Block stored = block;
        if (UnpackBlock(blockSelect_.Blob(0), stored)) block.Merge(stored);
      } else if (step != SQLITE_DONE) {
        result = step;
        return;
      }
    }
    result = WriteBlock(blockWrite_, block, bytes);
  });
  return result;
}

int SqliteArchiveStore::FillBlocks() {
  sqlite::Statement scan;
  sqlite::Statement write;
  int result = db_.Prepare("SELECT rx_utc, kind, vals FROM frames WHERE rx_utc > ?1 ORDER BY rx_utc", scan);
  if (result == SQLITE_OK) result = db_.Prepare("INSERT INTO blocks VALUES(?1, ?2, ?3, ?4)", write);
  if (result != SQLITE_OK) return result;
  scan.BindInt(1, kNoInstant);
  // In order of time each block is complete when a later one starts: one
  // open block per level and kind.
  std::array<std::array<Block, 3>, kBlockLevels> open;
  std::vector<uint8_t> bytes;
  const auto store = [&](const Block& block) { return WriteBlock(write, block, bytes); };
  std::array<double, 16> values{};
  while ((result = scan.Step()) == SQLITE_ROW) {
    const int64_t rxUtc = scan.Int(0);
    const FrameKind kind = static_cast<FrameKind>(std::clamp<int64_t>(scan.Int(1), 0, 2));
    const size_t count = kind == FrameKind::Beacon ? 0 : UnpackValues(scan.Blob(2), values);
    for (int level = 0; level < kBlockLevels; ++level) {
      Block& block = open[static_cast<size_t>(level)][static_cast<size_t>(kind)];
      const int64_t index = BlockIndex(level, rxUtc);
      if (block.count > 0 && block.index != index) {
        if (const int stored = store(block); stored != SQLITE_OK) return stored;
        block = Block{};
      }
      if (block.count == 0) {
        block.kind = kind;
        block.level = level;
        block.index = index;
      }
      block.Add(rxUtc, std::span<const double>(values.data(), count));
    }
  }
  if (result != SQLITE_DONE) return result;
  for (const auto& level : open) {
    for (const Block& block : level) {
      if (block.count == 0) continue;
      if (const int stored = store(block); stored != SQLITE_OK) return stored;
    }
  }
  return SQLITE_OK;
}

int SqliteArchiveStore::FillLevelFromFiner(int level) {
  sqlite::Statement clear;
  sqlite::Statement scan;
  sqlite::Statement write;
  // Made anew whatever is there: blocks of the level that a newer program
  // left in a file later marked older are made of the same frames.
  int result = db_.Prepare("DELETE FROM blocks WHERE level = ?1", clear);
  if (result == SQLITE_OK) {
    clear.BindInt(1, level);
    const int step = clear.Step();
    result = step == SQLITE_DONE ? SQLITE_OK : step;
  }
  if (result == SQLITE_OK) result = db_.Prepare("SELECT idx, kind, vals FROM blocks WHERE level = ?1 ORDER BY idx, kind", scan);
  if (result == SQLITE_OK) result = db_.Prepare("INSERT INTO blocks VALUES(?1, ?2, ?3, ?4)", write);
  if (result != SQLITE_OK) return result;
  scan.BindInt(1, level - 1);
  std::vector<uint8_t> bytes;
  int stored = SQLITE_OK;
  CoarserBlocks coarser(level, [&](const Block& block) {
    stored = WriteBlock(write, block, bytes);
    return stored == SQLITE_OK;
  });
  Block finer;
  finer.level = level - 1;
  while ((result = scan.Step()) == SQLITE_ROW) {
    finer.index = scan.Int(0);
    finer.kind = static_cast<FrameKind>(std::clamp<int64_t>(scan.Int(1), 0, 2));
    // A block that does not read as one is left out, as a scan leaves it.
    if (!UnpackBlock(scan.Blob(2), finer)) continue;
    if (!coarser.Take(finer)) return stored;
  }
  if (result != SQLITE_DONE) return result;
  coarser.Finish();
  return stored;
}

ArchiveOutbox* SqliteArchiveStore::Outbox() {
  if (!outbox_) outbox_ = std::make_unique<SqliteOutbox>(*this);
  return outbox_.get();
}

Status SqliteArchiveStore::Commit() {
  if (!inTransaction_) return Status::Ok();
  int result = FlushBlocks();
  if (result == SQLITE_OK) result = RemakeBlocks();
  blocksToRemake_.clear();
  if (result == SQLITE_OK) result = Patiently([&] {
    errno = 0;
    return db_.Execute("COMMIT");
  });
  if (result != SQLITE_OK) {
    Status status = Failure("cannot write to the archive", result, errno);
    if (sqlite3_get_autocommit(db_.Handle()) == 0) db_.Execute("ROLLBACK");
    inTransaction_ = false;
    return status;
  }
  inTransaction_ = false;
  StartWriteback(path_ + "-wal");
  return Status::Ok();
}

Status SqliteArchiveStore::Scan(const FrameRange& range, const std::function<bool(const StoredFrame&)>& visit) {
  if (empty_) return Status::Ok();
  // The few sources and batches, by id.
  std::unordered_map<int64_t, std::string> sources;
  std::unordered_map<int64_t, std::optional<std::string>> stations;
  {
    sqlite::Statement statement;
    int result = db_.Prepare("SELECT id, name FROM sources", statement);
    while (result == SQLITE_OK && (result = statement.Step()) == SQLITE_ROW) {
      const std::span<const uint8_t> name = statement.Blob(1);
      sources[statement.Int(0)] = std::string(name.begin(), name.end());
      result = SQLITE_OK;
    }
    if (result != SQLITE_DONE) return Failure("cannot read the archive", result);
    result = db_.Prepare("SELECT id, station FROM batches", statement);
    while (result == SQLITE_OK && (result = statement.Step()) == SQLITE_ROW) {
      stations[statement.Int(0)] =
          statement.IsNull(1) ? std::nullopt : std::optional<std::string>(std::string(statement.Text(1)));
      result = SQLITE_OK;
    }
    if (result != SQLITE_DONE) return Failure("cannot read the archive", result);
  }

  // The further receptions, read beside the frames in order of the frame's
  // instant: those of one instant at a time are held.
  struct Reception {
    std::vector<uint8_t> frameRx;
    std::vector<uint8_t> bytes;
    int64_t batch = 0;
    int64_t rxUtc = 0;
    std::string rxText;
    int64_t source = 0;
  };
  sqlite::Statement receptions;
  bool receptionsLeft = false;
  if (hasReceptions_) {
    int result = db_.Prepare(
        "SELECT frame_utc, frame_rx, bytes, batch, rx_utc, rx, source FROM receptions"
        " WHERE frame_utc BETWEEN ?1 AND ?2 ORDER BY frame_utc, arrival",
        receptions);
    if (result == SQLITE_OK) {
      receptions.BindInt(1, range.from.value_or(kNoInstant + 1));
      receptions.BindInt(2, range.to.value_or(std::numeric_limits<int64_t>::max()));
      result = receptions.Step();
    }
    if (result != SQLITE_ROW && result != SQLITE_DONE) return Failure("cannot read the archive", result);
    receptionsLeft = result == SQLITE_ROW;
  }
  std::vector<Reception> ofInstant;
  int64_t heldInstant = kNoInstant;
  std::vector<std::string_view> names;
  std::vector<StoredReception> further;
  // The receptions of the instant `rxUtc` in ofInstant; SQLite's result.
  const auto holdReceptionsOf = [&](int64_t rxUtc) {
    if (heldInstant == rxUtc) return SQLITE_OK;
    heldInstant = rxUtc;
    ofInstant.clear();
    int step = SQLITE_ROW;
    while (receptionsLeft && receptions.Int(0) <= rxUtc) {
      if (receptions.Int(0) == rxUtc) {
        const std::span<const uint8_t> frameRx = receptions.Blob(1);
        const std::span<const uint8_t> bytes = receptions.Blob(2);
        Reception& held = ofInstant.emplace_back();
        held.frameRx.assign(frameRx.begin(), frameRx.end());
        held.bytes.assign(bytes.begin(), bytes.end());
        held.batch = receptions.Int(3);
        held.rxUtc = receptions.Int(4);
        const std::span<const uint8_t> text = receptions.Blob(5);
        if (text.empty()) {
          AppendTimeText(held.rxText, held.rxUtc, ' ');
        } else {
          held.rxText.assign(text.begin(), text.end());
        }
        held.source = receptions.Int(6);
      }
      step = receptions.Step();
      receptionsLeft = step == SQLITE_ROW;
    }
    return step == SQLITE_ROW || step == SQLITE_DONE ? SQLITE_OK : step;
  };

  sqlite::Statement& scan = range.Unbounded() ? scanAll_ : scanRange_;
  sqlite::ResetOnExit reset(scan);
  if (!range.Unbounded()) {
    scan.BindInt(1, range.from.value_or(kNoInstant + 1));
    scan.BindInt(2, range.to.value_or(std::numeric_limits<int64_t>::max()));
  }
  std::array<double, 16> values{};
  std::string rxText;
  static const std::string kUnknown;
  int result = SQLITE_OK;
  while ((result = scan.Step()) == SQLITE_ROW) {
    StoredFrame frame;
    const int64_t rxUtc = scan.Int(0);
    if (rxUtc != kNoInstant) frame.rxUtc = rxUtc;
    const std::span<const uint8_t> rx = scan.Blob(1);
    if (rx.empty() && frame.rxUtc) {
      rxText.clear();
      AppendTimeText(rxText, *frame.rxUtc, ' ');
      frame.rxText = rxText;
    } else {
      frame.rxText = {reinterpret_cast<const char*>(rx.data()), rx.size()};
    }
    frame.bytes = scan.Blob(2);
    frame.kind = static_cast<FrameKind>(std::clamp<int64_t>(scan.Int(3), 0, 2));
    if (!scan.IsNull(4)) frame.obcSeconds = scan.Int(4);
    frame.values = std::span<const double>(values.data(), UnpackValues(scan.Blob(5), values));
    frame.beaconUtf8 = scan.Text(6);
    const auto source = sources.find(scan.Int(7));
    frame.source = source == sources.end() ? kUnknown : source->second;
    const auto station = stations.find(scan.Int(8));
    if (station != stations.end() && station->second) frame.station = *station->second;
    names.clear();
    if (frame.station) names.push_back(*frame.station);
    frame.receptions = 1;
    further.clear();
    if (frame.rxUtc && (receptionsLeft || !ofInstant.empty())) {
      if (const int held = holdReceptionsOf(*frame.rxUtc); held != SQLITE_OK) return Failure("cannot read the archive", held);
      for (const Reception& reception : ofInstant) {
        if (!std::ranges::equal(reception.frameRx, rx) || !std::ranges::equal(reception.bytes, frame.bytes)) continue;
        ++frame.receptions;
        StoredReception& heard = further.emplace_back();
        const auto other = stations.find(reception.batch);
        if (other != stations.end() && other->second) {
          names.push_back(*other->second);
          heard.station = *other->second;
        }
        const auto from = sources.find(reception.source);
        heard.source = from == sources.end() ? kUnknown : from->second;
        heard.rxText = reception.rxText;
        heard.rxUtc = reception.rxUtc;
      }
      std::sort(names.begin(), names.end());
      names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    frame.stations = names;
    frame.further = further;
    if (!visit(frame)) return Status::Ok();
  }
  return result == SQLITE_DONE ? Status::Ok() : Failure("cannot read the archive", result);
}

Status SqliteArchiveStore::ScanBlocks(int level, const FrameRange& range, std::optional<FrameKind> kind,
                                      const std::function<bool(const Block&)>& visit) {
  if (empty_ || level < 0 || level >= kBlockLevels) return Status::Ok();
  if (!hasBlocks_) return BlocksFromFrames(level, range, kind, visit);
  if (level == kBlockLevels - 1 && !hasTopLevel_) return BlocksFromFinerLevel(level, range, kind, visit);
  sqlite::Statement statement;
  int result = db_.Prepare("SELECT idx, kind, vals FROM blocks WHERE level = ?1 AND idx BETWEEN ?2 AND ?3 ORDER BY idx, kind",
                           statement);
  if (result != SQLITE_OK) return Failure("cannot read the archive", result);
  statement.BindInt(1, level);
  statement.BindInt(2, range.from ? BlockIndex(level, *range.from) : std::numeric_limits<int64_t>::min());
  statement.BindInt(3, range.to ? BlockIndex(level, *range.to) : std::numeric_limits<int64_t>::max());
  Block block;
  block.level = level;
  while ((result = statement.Step()) == SQLITE_ROW) {
    block.index = statement.Int(0);
    block.kind = static_cast<FrameKind>(std::clamp<int64_t>(statement.Int(1), 0, 2));
    if (kind && block.kind != *kind) continue;
    // A block that does not read as one is left out, as a damaged page would
    // be by SQLite itself; the frames stay.
    if (!UnpackBlock(statement.Blob(2), block)) continue;
    if (!visit(block)) return Status::Ok();
  }
  return result == SQLITE_DONE ? Status::Ok() : Failure("cannot read the archive", result);
}

Status SqliteArchiveStore::ScanBlockSpans(int level, const FrameRange& range, std::optional<FrameKind> kind,
                                          const std::function<bool(const BlockSpan&)>& visit) {
  if (empty_ || level < 0 || level >= kBlockLevels) return Status::Ok();
  if (!hasBlocks_ || (level == kBlockLevels - 1 && !hasTopLevel_)) {
    return ArchiveStore::ScanBlockSpans(level, range, kind, visit);
  }
  sqlite::Statement statement;
  int result = db_.Prepare(
      "SELECT idx, kind, substr(vals, 1, 24), length(vals) FROM blocks WHERE level = ?1 AND idx BETWEEN ?2 AND ?3"
      " ORDER BY idx, kind",
      statement);
  if (result != SQLITE_OK) return Failure("cannot read the archive", result);
  statement.BindInt(1, level);
  statement.BindInt(2, range.from ? BlockIndex(level, *range.from) : std::numeric_limits<int64_t>::min());
  statement.BindInt(3, range.to ? BlockIndex(level, *range.to) : std::numeric_limits<int64_t>::max());
  BlockSpan span;
  while ((result = statement.Step()) == SQLITE_ROW) {
    span.index = statement.Int(0);
    span.kind = static_cast<FrameKind>(std::clamp<int64_t>(statement.Int(1), 0, 2));
    if (kind && span.kind != *kind) continue;
    // Left out where ScanBlocks leaves the block out.
    if (!UnpackBlockSpan(statement.Blob(2), static_cast<size_t>(statement.Int(3)), span)) continue;
    if (!visit(span)) return Status::Ok();
  }
  return result == SQLITE_DONE ? Status::Ok() : Failure("cannot read the archive", result);
}

Status SqliteArchiveStore::BlocksFromFrames(int level, const FrameRange& range, std::optional<FrameKind> kind,
                                            const std::function<bool(const Block&)>& visit) {
  // Whole blocks: from the start of the first one to the end of the last.
  const int64_t width = kBlockSeconds[static_cast<size_t>(level)];
  FrameRange whole;
  whole.from = range.from ? BlockIndex(level, *range.from) * width : kNoInstant + 1;
  whole.to = range.to ? BlockIndex(level, *range.to) * width + width - 1 : std::numeric_limits<int64_t>::max();
  std::array<Block, 3> open;  // by kind, in the order blocks of one index are visited
  bool more = true;
  const auto emitBefore = [&](int64_t index) {
    for (Block& block : open) {
      if (!more || block.count == 0 || block.index >= index) continue;
      more = visit(block);
      block = Block{};
    }
  };
  Status status = Scan(whole, [&](const StoredFrame& frame) {
    if (!frame.rxUtc || (kind && frame.kind != *kind)) return true;
    const int64_t index = BlockIndex(level, *frame.rxUtc);
    emitBefore(index);
    if (!more) return false;
    Block& block = open[static_cast<size_t>(frame.kind)];
    if (block.count == 0) {
      block.kind = frame.kind;
      block.level = level;
      block.index = index;
    }
    block.Add(*frame.rxUtc, frame.kind == FrameKind::Beacon ? std::span<const double>() : frame.values);
    return true;
  });
  if (status.ok()) emitBefore(std::numeric_limits<int64_t>::max());
  return status;
}

Status SqliteArchiveStore::FurtherReceptions(long long& count) {
  count = 0;
  if (empty_ || !hasReceptions_) return Status::Ok();
  sqlite::Statement statement;
  int result = db_.Prepare("SELECT count(*) FROM receptions", statement);
  if (result == SQLITE_OK && (result = statement.Step()) == SQLITE_ROW) {
    count = statement.Int(0);
    return Status::Ok();
  }
  return Failure("cannot read the archive", result);
}

Status SqliteArchiveStore::Stations(std::vector<std::string>& stations) {
  stations.clear();
  if (empty_) return Status::Ok();
  sqlite::Statement statement;
  int result = db_.Prepare("SELECT DISTINCT station FROM batches WHERE station IS NOT NULL ORDER BY station", statement);
  while (result == SQLITE_OK && (result = statement.Step()) == SQLITE_ROW) {
    stations.emplace_back(statement.Text(0));
    result = SQLITE_OK;
  }
  return result == SQLITE_DONE ? Status::Ok() : Failure("cannot read the archive", result);
}

Status SqliteArchiveStore::Sources(std::vector<std::string>& sources) {
  sources.clear();
  if (empty_) return Status::Ok();
  sqlite::Statement statement;
  int result = db_.Prepare("SELECT name FROM sources ORDER BY name", statement);
  while (result == SQLITE_OK && (result = statement.Step()) == SQLITE_ROW) {
    const std::span<const uint8_t> name = statement.Blob(0);
    sources.emplace_back(reinterpret_cast<const char*>(name.data()), name.size());
    result = SQLITE_OK;
  }
  return result == SQLITE_DONE ? Status::Ok() : Failure("cannot read the archive", result);
}

Status SqliteArchiveStore::CheckStorage(const std::function<void(const std::string&)>& problem) {
  if (empty_) return Status::Ok();
  sqlite::Statement statement;
  int result = db_.Prepare("PRAGMA integrity_check(100)", statement);
  while (result == SQLITE_OK && (result = statement.Step()) == SQLITE_ROW) {
    const std::string_view line = statement.Text(0);
    if (line != "ok") problem(std::string(line));
    result = SQLITE_OK;
  }
  return result == SQLITE_DONE ? Status::Ok() : Failure("cannot check the archive", result);
}

}  // namespace kestavon::archive
