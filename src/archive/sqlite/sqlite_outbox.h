// The outbox of an archive in SQLite, in the archive's own database and
// connection. Its tables are made the first time anything is forwarded from
// the archive, all in one transaction; an archive that never forwarded has
// none of them. They change nothing the archive's schema version describes
// (the frames and blocks), so the version stays as it is: a program that
// knows the version but not the outbox reads and adds to such an archive as
// before and leaves the outbox alone.
//
//   outbox_servers  one row per server: its address, how many frames are
//                   delivered, waiting and refused, and the last error
//   outbox_frames   each frame that entered the outbox once, whatever the
//                   number of servers: the archive's key of the frame (which
//                   carries its receive instant and bytes, all a request
//                   needs); its id is its place in the order of entry
//   outbox          per server and frame: its state (0 waiting, 1 delivered,
//                   2 refused), when it was delivered or refused, its failed
//                   tries, its next try (milliseconds since 1970) and why it
//                   failed or was refused
//
// Each change is committed at once, or with the transaction a recorder has
// open on the same store (a live run), so that a frame marked delivered is
// never sent again, even after the process was killed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/archive_outbox.h"
#include "archive/sqlite/sqlite_db.h"

namespace kestavon::archive {

class SqliteArchiveStore;

class SqliteOutbox final : public ArchiveOutbox {
 public:
  explicit SqliteOutbox(SqliteArchiveStore& store) : store_(store) {}

  Status Waiting(const std::string& server, std::optional<int64_t> dueAtMs, int64_t afterOrder, int limit,
                 std::vector<OutboxFrame>& frames) override;
  Status MarkDelivered(const std::string& server, int64_t frameId, int64_t atMs) override;
  Status MarkRefused(const std::string& server, int64_t frameId, const std::string& why, int64_t atMs) override;
  Status MarkFailed(const std::string& server, int64_t frameId, int failures, int64_t nextTryMs,
                    const std::string& why) override;
  Status Counts(const std::string& server, OutboxCounts& counts) override;
  Status Enter(const std::string& server, const FrameRange& range, long long& entered) override;
  Status FollowAdds(const std::string& server) override;
  Status RetryRefused(const std::string& server, long long& count) override;
  Status Servers(std::vector<std::string>& servers) override;

  // Whether frames the store adds enter the outbox (FollowAdds).
  bool Following() const { return !followed_.empty(); }
  // A frame the store just added, by the archive's key; SQLite's result.
  int FrameAdded(int64_t rxUtc, std::span<const uint8_t> rx, std::span<const uint8_t> bytes, int64_t origin);

 private:
  // Whether the tables are there (made when `make`); SQLite's result.
  int Ready(bool make, bool& present);
  // The server's id; 0 when the outbox never held it (and `make` is false).
  int ServerId(const std::string& server, bool make, int64_t& id);
  // The outbox's id of a frame, entered when it is new.
  int FrameId(int64_t rxUtc, std::span<const uint8_t> rx, std::span<const uint8_t> bytes, int64_t origin, int64_t& id);
  // Moves a waiting frame to `state`; `moved` says whether it was waiting.
  int Settle(int64_t server, int64_t frameId, int state, int64_t atMs, const std::string& why, bool& moved);
  // Runs `body` in a write transaction: the one open on the store, or one
  // of its own committed at its end.
  Status Write(const std::function<int()>& body);

  SqliteArchiveStore& store_;
  bool present_ = false;
  std::unordered_map<std::string, int64_t> serverIds_;
  std::vector<int64_t> followed_;
  sqlite::Statement findFrame_;
  sqlite::Statement insertFrame_;
  sqlite::Statement enterFrame_;
  sqlite::Statement waiting_;
};

}  // namespace kestavon::archive
