/*
 * Keeps, for each server, a queue of archived frames to send, in tables inside the archive's own
 * database that are made the first time a frame or server is entered. Each frame is copied once
 * into outbox_frames; an outbox row per server and frame holds its state, failures and next try,
 * and outbox_servers keeps counters that every change of state updates in the same transaction.
 * Writes go through Write, which joins the store's open transaction or makes and commits its own.
 * Ready must succeed before the prepared statements are used; it finds or makes the tables and
 * prepares them once.
 */
#include "archive/sqlite/sqlite_outbox.h"

#include <limits>

#include "archive/sqlite/sqlite_archive_store.h"

namespace kestavon::archive {
namespace {

// rx_utc of a frame with no receive time; such frames get no rxUtcMs in Waiting, are passed over
// in Counts, and fall outside a bounded range in Enter.
constexpr int64_t kNoInstant = std::numeric_limits<int64_t>::min();
// The values stored in outbox.state; the partial indexes and several queries test "state = 0" and
// "state = 2" as literals, so these values must stay.
enum State : int { kWaiting = 0, kDelivered = 1, kRefused = 2 };

// Every statement is IF NOT EXISTS, so running it on tables that exist changes nothing; the outbox
// key (server, frame) lets INSERT OR IGNORE queue a frame only once per server.
constexpr char kTables[] =
    "CREATE TABLE IF NOT EXISTS outbox_servers(id INTEGER PRIMARY KEY, url TEXT NOT NULL UNIQUE,"
    "  delivered INTEGER NOT NULL DEFAULT 0, waiting INTEGER NOT NULL DEFAULT 0, refused INTEGER NOT NULL DEFAULT 0,"
    "  last_error TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS outbox_frames(id INTEGER PRIMARY KEY, rx_utc INTEGER NOT NULL, rx BLOB NOT NULL,"
    "  bytes BLOB NOT NULL, origin INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS outbox_frames_by_rx ON outbox_frames(rx_utc);"
    "CREATE TABLE IF NOT EXISTS outbox(server INTEGER NOT NULL, frame INTEGER NOT NULL, state INTEGER NOT NULL,"
    "  at INTEGER, failures INTEGER NOT NULL DEFAULT 0, next_try INTEGER NOT NULL DEFAULT 0, why TEXT,"
    "  PRIMARY KEY(server, frame)) WITHOUT ROWID;"
    // Only the waiting rows: the next frames to send, and the next one due.
    "CREATE INDEX IF NOT EXISTS outbox_waiting ON outbox(server, frame) WHERE state = 0;"
    "CREATE INDEX IF NOT EXISTS outbox_due ON outbox(server, next_try) WHERE state = 0;";

// Steps a statement that returns no rows: SQLITE_OK or the failing code.
int Run(sqlite::Statement& statement) {
  // Reset at once, so the statement holds no read open after it ran; its bindings stay.
  const int step = statement.Step();
  statement.Reset();
  return step == SQLITE_DONE ? SQLITE_OK : step;
}

}  // namespace

Status SqliteOutbox::Write(const std::function<int()>& body) {
  // When a transaction is already open, its owner commits or rolls it back; Write only does that
  // for a transaction it began.
  const bool joined = store_.inTransaction_;
  if (Status status = store_.BeginWrite(); !status.ok()) return status;
  const int result = body();
  if (result != SQLITE_OK) {
    Status status = store_.Failure("cannot write the outbox", result);
    if (!joined) {
      // The store is marked out of its transaction, so the next BeginWrite starts a new one.
      store_.db_.Execute("ROLLBACK");
      store_.inTransaction_ = false;
    }
    return status;
  }
  return joined ? Status::Ok() : store_.Commit();
}

int SqliteOutbox::Ready(bool make, bool& present) {
  // Once the tables were found and the statements prepared, later calls return at once.
  if (present_) {
    present = true;
    return SQLITE_OK;
  }
  int64_t tables = 0;
  // The outbox table alone stands for all of kTables, which are made together.
  int result = store_.db_.QueryInt("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'outbox'", tables);
  if (result != SQLITE_OK) return result;
  // Only Enter and FollowAdds pass `make`; reading never creates the tables.
  if (tables == 0 && make) {
    const Status made = Write([&] { return store_.db_.Execute(kTables); });
    // The status is reduced to a code here; callers turn it into a status again.
    if (!made.ok()) return SQLITE_ERROR;
    tables = 1;
  }
  present = present_ = tables > 0;
  if (!present_) return SQLITE_OK;
  result = store_.db_.Prepare(
      "SELECT id FROM outbox_frames WHERE rx_utc = ?1 AND rx = ?2 AND bytes = ?3 AND origin = ?4", findFrame_);
  // The inserts are prepared only on a connection that can write; a read-only one gets the lookups
  // only.
  if (result == SQLITE_OK && !store_.db_.ReadOnly()) {
    result = store_.db_.Prepare("INSERT INTO outbox_frames(rx_utc, rx, bytes, origin) VALUES(?1, ?2, ?3, ?4)",
                                insertFrame_);
  }
  if (result == SQLITE_OK && !store_.db_.ReadOnly()) {
    result = store_.db_.Prepare("INSERT OR IGNORE INTO outbox(server, frame, state) VALUES(?1, ?2, 0)", enterFrame_);
  }
  if (result == SQLITE_OK) {
    // The waiting frames of a server after a given frame id and due by a given time, in frame
    // order, at most ?4 of them; INDEXED BY makes it use the index of waiting rows only.
    result = store_.db_.Prepare(
        "SELECT o.frame, f.rx_utc, f.bytes, o.failures FROM outbox o INDEXED BY outbox_waiting"
        " JOIN outbox_frames f ON f.id = o.frame"
        " WHERE o.server = ?1 AND o.state = 0 AND o.frame > ?2 AND o.next_try <= ?3 ORDER BY o.frame LIMIT ?4",
        waiting_);
  }
  // On failure present_ stays false, so the next call tries the whole setup again.
  if (result != SQLITE_OK) present_ = false;
  return result;
}

int SqliteOutbox::ServerId(const std::string& server, bool make, int64_t& id) {
  id = 0;
  // Ids are remembered for the life of this object.
  if (const auto known = serverIds_.find(server); known != serverIds_.end()) {
    id = known->second;
    return SQLITE_OK;
  }
  sqlite::Statement statement;
  int result = SQLITE_OK;
  if (make) {
    // OR IGNORE: a url already there keeps its id, and the select below reads it in both cases.
    result = store_.db_.Prepare("INSERT OR IGNORE INTO outbox_servers(url) VALUES(?1)", statement);
    if (result == SQLITE_OK) {
      statement.BindText(1, server);
      result = Run(statement);
    }
  }
  if (result == SQLITE_OK) result = store_.db_.Prepare("SELECT id FROM outbox_servers WHERE url = ?1", statement);
  if (result != SQLITE_OK) return result;
  statement.BindText(1, server);
  result = statement.Step();
  if (result == SQLITE_ROW) {
    id = statement.Int(0);
    serverIds_[server] = id;
    return SQLITE_OK;
  }
  // An unknown server without `make` gives SQLITE_OK with id 0, which callers take as no such
  // server; it is not remembered, so a later call with `make` can add it.
  return result == SQLITE_DONE ? SQLITE_OK : result;
}

int SqliteOutbox::FrameId(int64_t rxUtc, std::span<const uint8_t> rx, std::span<const uint8_t> bytes, int64_t origin,
                          int64_t& id) {
  {
    // The lookup is reset when this block ends, before the insert below runs.
    sqlite::ResetOnExit reset(findFrame_);
    findFrame_.BindInt(1, rxUtc);
    findFrame_.BindBlob(2, rx);
    findFrame_.BindBlob(3, bytes);
    findFrame_.BindInt(4, origin);
    const int found = findFrame_.Step();
    if (found == SQLITE_ROW) {
      id = findFrame_.Int(0);
      return SQLITE_OK;
    }
    if (found != SQLITE_DONE) return found;
  }
  // Not there yet: the frame is copied once, and every server's row refers to this copy.
  insertFrame_.BindInt(1, rxUtc);
  insertFrame_.BindBlob(2, rx);
  insertFrame_.BindBlob(3, bytes);
  insertFrame_.BindInt(4, origin);
  const int inserted = Run(insertFrame_);
  // The id is the rowid the insert just gave.
  id = sqlite3_last_insert_rowid(store_.db_.Handle());
  return inserted;
}

// Queues for `server` every archived frame in `range`, in the archive's order, and counts only
// rows that are new: of 5 frames in range with 2 already queued, `entered` is 3 and the server's
// waiting count grows by 3.
Status SqliteOutbox::Enter(const std::string& server, const FrameRange& range, long long& entered) {
  entered = 0;
  bool present = false;
  if (const int result = Ready(true, present); result != SQLITE_OK) {
    return store_.Failure("cannot set up the outbox", result);
  }
  return Write([&] {
    int64_t serverId = 0;
    int result = ServerId(server, true, serverId);
    sqlite::Statement scan;
    if (result == SQLITE_OK) {
      result = store_.db_.Prepare(
          range.Unbounded() ? "SELECT rx_utc, rx, bytes, origin FROM frames ORDER BY rx_utc, arrival, rx, bytes, origin"
                            : "SELECT rx_utc, rx, bytes, origin FROM frames WHERE rx_utc BETWEEN ?1 AND ?2"
                              " ORDER BY rx_utc, arrival, rx, bytes, origin",
          scan);
    }
    if (result != SQLITE_OK) return result;
    if (!range.Unbounded()) {
      // A range without a start begins at kNoInstant + 1, which leaves out frames with no receive
      // time; without an end it runs to the largest instant.
      scan.BindInt(1, range.from.value_or(kNoInstant + 1));
      scan.BindInt(2, range.to.value_or(std::numeric_limits<int64_t>::max()));
    }
    while ((result = scan.Step()) == SQLITE_ROW) {
      int64_t frameId = 0;
      result = FrameId(scan.Int(0), scan.Blob(1), scan.Blob(2), scan.Int(3), frameId);
      if (result != SQLITE_OK) return result;
      enterFrame_.BindInt(1, serverId);
      enterFrame_.BindInt(2, frameId);
      if ((result = Run(enterFrame_)) != SQLITE_OK) return result;
      // Changes is 1 for a row just made and 0 for a frame this server already had.
      entered += store_.db_.Changes();
    }
    if (result != SQLITE_DONE) return result;
    sqlite::Statement count;
    // The waiting counter grows once, by all the frames entered.
    result = store_.db_.Prepare("UPDATE outbox_servers SET waiting = waiting + ?1 WHERE id = ?2", count);
    if (result != SQLITE_OK) return result;
    count.BindInt(1, entered);
    count.BindInt(2, serverId);
    return Run(count);
  });
}

// Frames added later are queued for this server too; the list of followed servers lives in this
// object only, so each opening of the archive must ask again.
Status SqliteOutbox::FollowAdds(const std::string& server) {
  bool present = false;
  if (const int result = Ready(true, present); result != SQLITE_OK) {
    return store_.Failure("cannot set up the outbox", result);
  }
  int64_t serverId = 0;
  if (Status status = Write([&] { return ServerId(server, true, serverId); }); !status.ok()) return status;
  followed_.push_back(serverId);
  return Status::Ok();
}

// Queues one newly added frame for each followed server; it opens no transaction of its own and
// gives SQLite's code.
int SqliteOutbox::FrameAdded(int64_t rxUtc, std::span<const uint8_t> rx, std::span<const uint8_t> bytes,
                             int64_t origin) {
  int64_t frameId = 0;
  int result = FrameId(rxUtc, rx, bytes, origin, frameId);
  sqlite::Statement count;
  if (result == SQLITE_OK) {
    // Prepared once for all followed servers; the loop below stops at the first failure.
    result = store_.db_.Prepare("UPDATE outbox_servers SET waiting = waiting + 1 WHERE id = ?1", count);
  }
  for (const int64_t server : followed_) {
    if (result != SQLITE_OK) break;
    enterFrame_.BindInt(1, server);
    enterFrame_.BindInt(2, frameId);
    result = Run(enterFrame_);
    // The counter grows only for a row just made, not for a frame the server already had queued.
    if (result == SQLITE_OK && store_.db_.Changes() == 1) {
      count.BindInt(1, server);
      result = Run(count);
    }
  }
  return result;
}

// Gives the next frames due for `server`, at most `limit`, after the frame id `afterOrder`; an
// archive without an outbox or an unknown server gives none, and no `dueAtMs` means any next try
// is due.
Status SqliteOutbox::Waiting(const std::string& server, std::optional<int64_t> dueAtMs, int64_t afterOrder, int limit,
                             std::vector<OutboxFrame>& frames) {
  frames.clear();
  bool present = false;
  int64_t serverId = 0;
  int result = Ready(false, present);
  if (result == SQLITE_OK && present) result = ServerId(server, false, serverId);
  if (result != SQLITE_OK) return store_.Failure("cannot read the outbox", result);
  if (serverId == 0) return Status::Ok();
  sqlite::ResetOnExit reset(waiting_);
  waiting_.BindInt(1, serverId);
  waiting_.BindInt(2, afterOrder);
  waiting_.BindInt(3, dueAtMs.value_or(std::numeric_limits<int64_t>::max()));
  waiting_.BindInt(4, limit);
  while ((result = waiting_.Step()) == SQLITE_ROW) {
    OutboxFrame frame;
    // The order is the frame id, which grows as frames are entered, so the last order read is the
    // `afterOrder` of the next call.
    frame.frameId = frame.order = waiting_.Int(0);
    // rx_utc is in seconds: 12 becomes 12000 ms.
    if (const int64_t rxUtc = waiting_.Int(1); rxUtc != kNoInstant) frame.rxUtcMs = rxUtc * 1000;
    const std::span<const uint8_t> bytes = waiting_.Blob(2);
    frame.bytes.assign(bytes.begin(), bytes.end());
    frame.failures = static_cast<int>(waiting_.Int(3));
    frames.push_back(std::move(frame));
  }
  return result == SQLITE_DONE ? Status::Ok() : store_.Failure("cannot read the outbox", result);
}

// Moves a waiting row to its final state; a row no longer waiting is not touched and `moved` is
// false, so marking the same frame twice counts it once.
int SqliteOutbox::Settle(int64_t server, int64_t frameId, int state, int64_t atMs, const std::string& why,
                         bool& moved) {
  sqlite::Statement statement;
  int result = store_.db_.Prepare(
      "UPDATE outbox SET state = ?3, at = ?4, why = ?5 WHERE server = ?1 AND frame = ?2 AND state = 0", statement);
  if (result != SQLITE_OK) return result;
  statement.BindInt(1, server);
  statement.BindInt(2, frameId);
  statement.BindInt(3, state);
  statement.BindInt(4, atMs);
  // An empty reason is stored as NULL.
  if (why.empty()) {
    statement.BindNull(5);
  } else {
    statement.BindText(5, why);
  }
  if ((result = Run(statement)) != SQLITE_OK) return result;
  moved = store_.db_.Changes() == 1;
  if (!moved) return SQLITE_OK;
  // One less waiting and one more delivered or refused; a refusal also keeps its reason as the
  // server's last error.
  result = store_.db_.Prepare(state == kDelivered
                                  ? "UPDATE outbox_servers SET waiting = waiting - 1, delivered = delivered + 1 WHERE id = ?1"
                                  : "UPDATE outbox_servers SET waiting = waiting - 1, refused = refused + 1,"
                                    " last_error = ?2 WHERE id = ?1",
                              statement);
  if (result != SQLITE_OK) return result;
  statement.BindInt(1, server);
  if (state != kDelivered) statement.BindText(2, why);
  return Run(statement);
}

Status SqliteOutbox::MarkDelivered(const std::string& server, int64_t frameId, int64_t atMs) {
  return Write([&] {
    int64_t serverId = 0;
    bool moved = false;
    // An unknown server gives id 0, which matches no row: nothing changes and the status is ok.
    const int result = ServerId(server, false, serverId);
    return result != SQLITE_OK ? result : Settle(serverId, frameId, kDelivered, atMs, {}, moved);
  });
}

Status SqliteOutbox::MarkRefused(const std::string& server, int64_t frameId, const std::string& why, int64_t atMs) {
  return Write([&] {
    int64_t serverId = 0;
    bool moved = false;
    const int result = ServerId(server, false, serverId);
    return result != SQLITE_OK ? result : Settle(serverId, frameId, kRefused, atMs, why, moved);
  });
}

// The frame stays waiting with the failure count and next try the caller gives; the server's last
// error takes `why` whether or not the frame was still waiting.
Status SqliteOutbox::MarkFailed(const std::string& server, int64_t frameId, int failures, int64_t nextTryMs,
                                const std::string& why) {
  return Write([&] {
    int64_t serverId = 0;
    int result = ServerId(server, false, serverId);
    sqlite::Statement statement;
    if (result == SQLITE_OK) {
      result = store_.db_.Prepare(
          "UPDATE outbox SET failures = ?3, next_try = ?4, why = ?5 WHERE server = ?1 AND frame = ?2 AND state = 0",
          statement);
    }
    if (result != SQLITE_OK) return result;
    statement.BindInt(1, serverId);
    statement.BindInt(2, frameId);
    statement.BindInt(3, failures);
    statement.BindInt(4, nextTryMs);
    statement.BindText(5, why);
    if ((result = Run(statement)) != SQLITE_OK) return result;
    result = store_.db_.Prepare("UPDATE outbox_servers SET last_error = ?2 WHERE id = ?1", statement);
    if (result != SQLITE_OK) return result;
    statement.BindInt(1, serverId);
    statement.BindText(2, why);
    return Run(statement);
  });
}

// Reads the server's counters; no outbox or an unknown server leaves all of `counts` at its
// defaults.
Status SqliteOutbox::Counts(const std::string& server, OutboxCounts& counts) {
  counts = {};
  bool present = false;
  int64_t serverId = 0;
  int result = Ready(false, present);
  if (result == SQLITE_OK && present) result = ServerId(server, false, serverId);
  if (result != SQLITE_OK || serverId == 0) {
    return result == SQLITE_OK ? Status::Ok() : store_.Failure("cannot read the outbox", result);
  }
  sqlite::Statement statement;
  result = store_.db_.Prepare("SELECT delivered, waiting, refused, last_error FROM outbox_servers WHERE id = ?1", statement);
  if (result == SQLITE_OK) {
    statement.BindInt(1, serverId);
    if ((result = statement.Step()) == SQLITE_ROW) {
      counts.delivered = statement.Int(0);
      counts.waiting = statement.Int(1);
      counts.refused = statement.Int(2);
      counts.lastError = std::string(statement.Text(3));
      result = SQLITE_OK;
    }
  }
  // The first waiting frame with a receive time, in the outbox's order.
  if (result == SQLITE_OK) {
    result = store_.db_.Prepare(
        "SELECT f.rx_utc FROM outbox o INDEXED BY outbox_waiting JOIN outbox_frames f ON f.id = o.frame"
        " WHERE o.server = ?1 AND o.state = 0 AND f.rx_utc <> ?2 ORDER BY o.frame LIMIT 1",
        statement);
  }
  if (result == SQLITE_OK) {
    statement.BindInt(1, serverId);
    statement.BindInt(2, kNoInstant);
    result = statement.Step();
    // Seconds to milliseconds, as in Waiting.
    if (result == SQLITE_ROW) counts.oldestWaitingRxUtcMs = statement.Int(0) * 1000;
    if (result == SQLITE_ROW || result == SQLITE_DONE) result = SQLITE_OK;
  }
  if (result == SQLITE_OK) {
    result = store_.db_.Prepare(
        "SELECT min(next_try) FROM outbox INDEXED BY outbox_due WHERE server = ?1 AND state = 0", statement);
  }
  if (result == SQLITE_OK) {
    statement.BindInt(1, serverId);
    result = statement.Step();
    // min() over no waiting rows gives one row of NULL, and nextTryMs keeps its default.
    if (result == SQLITE_ROW && !statement.IsNull(0)) counts.nextTryMs = statement.Int(0);
    if (result == SQLITE_ROW || result == SQLITE_DONE) result = SQLITE_OK;
  }
  return result == SQLITE_OK ? Status::Ok() : store_.Failure("cannot read the outbox", result);
}

// Makes every refused frame of `server` waiting again with no failures and a next try of 0, so
// each is due at once; `count` is the number of rows changed.
Status SqliteOutbox::RetryRefused(const std::string& server, long long& count) {
  count = 0;
  bool present = false;
  int64_t serverId = 0;
  int result = Ready(false, present);
  if (result == SQLITE_OK && present) result = ServerId(server, false, serverId);
  if (result != SQLITE_OK) return store_.Failure("cannot read the outbox", result);
  if (serverId == 0) return Status::Ok();
  return Write([&] {
    sqlite::Statement statement;
    int step = store_.db_.Prepare(
        "UPDATE outbox SET state = 0, at = NULL, failures = 0, next_try = 0 WHERE server = ?1 AND state = 2", statement);
    if (step != SQLITE_OK) return step;
    statement.BindInt(1, serverId);
    if ((step = Run(statement)) != SQLITE_OK) return step;
    count = store_.db_.Changes();
    step = store_.db_.Prepare(
        "UPDATE outbox_servers SET waiting = waiting + refused, refused = 0 WHERE id = ?1", statement);
    if (step != SQLITE_OK) return step;
    statement.BindInt(1, serverId);
    return Run(statement);
  });
}

Status SqliteOutbox::Servers(std::vector<std::string>& servers) {
  servers.clear();
  bool present = false;
  int result = Ready(false, present);
  if (result != SQLITE_OK) return store_.Failure("cannot read the outbox", result);
  if (!present) return Status::Ok();
  sqlite::Statement statement;
  // Every server ever entered, by url in sort order; no outbox gives none.
  result = store_.db_.Prepare("SELECT url FROM outbox_servers ORDER BY url", statement);
  while (result == SQLITE_OK && (result = statement.Step()) == SQLITE_ROW) {
    servers.emplace_back(statement.Text(0));
    // Reset to SQLITE_OK so the loop goes on; it ends on SQLITE_DONE or an error.
    result = SQLITE_OK;
  }
  return result == SQLITE_DONE ? Status::Ok() : store_.Failure("cannot read the outbox", result);
}

}  // namespace kestavon::archive
