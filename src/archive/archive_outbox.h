// The outbox: for every frame and every server it goes to, whether it waits
// (and when it is tried next), was delivered, or was refused. The archive
// keeps it next to the frames, so that a restart or a killed process loses
// nothing: a frame is marked delivered only after the server confirmed it,
// and is never sent again once marked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_store.h"

namespace kestavon::archive {

// A frame that waits for a server.
struct OutboxFrame {
  int64_t frameId = 0;       // the outbox's frame
  int64_t order = 0;         // its place in the order frames entered the outbox (receive order within each entry)
  std::optional<int64_t> rxUtcMs;  // its receive instant; none when its receive text is no valid time
  std::vector<uint8_t> bytes;      // from the KISS command byte on
  int failures = 0;          // failed tries so far
};

struct OutboxCounts {
  long long delivered = 0;
  long long waiting = 0;
  long long refused = 0;
  std::optional<int64_t> oldestWaitingRxUtcMs;
  std::optional<int64_t> nextTryMs;  // the earliest time a waiting frame is due
  std::string lastError;             // of the latest failed try or refusal
};

// What the forwarder needs of an outbox.
class Outbox {
 public:
  virtual ~Outbox() = default;
  // Up to `limit` frames waiting for `server` whose next try is due at
  // `dueAtMs` (any time when nullopt), after `afterOrder`, oldest first.
  virtual Status Waiting(const std::string& server, std::optional<int64_t> dueAtMs, int64_t afterOrder, int limit,
                         std::vector<OutboxFrame>& frames) = 0;
  virtual Status MarkDelivered(const std::string& server, int64_t frameId, int64_t atMs) = 0;
  virtual Status MarkRefused(const std::string& server, int64_t frameId, const std::string& why, int64_t atMs) = 0;
  virtual Status MarkFailed(const std::string& server, int64_t frameId, int failures, int64_t nextTryMs,
                            const std::string& why) = 0;
  virtual Status Counts(const std::string& server, OutboxCounts& counts) = 0;
};

// The outbox an archive keeps: frames enter it from the archive.
class ArchiveOutbox : public Outbox {
 public:
  // The archive's frames of `range` enter the outbox for `server` in receive
  // order; those it holds for that server already keep their state.
  // `entered`: how many were new.
  virtual Status Enter(const std::string& server, const FrameRange& range, long long& entered) = 0;
  // From now on, each frame the archive adds through this store enters the
  // outbox for `server` in the transaction that adds it (a live run).
  virtual Status FollowAdds(const std::string& server) = 0;
  // The frames refused by `server` wait again, due at once; `count` of them.
  virtual Status RetryRefused(const std::string& server, long long& count) = 0;
  // The servers the outbox has held frames for, sorted.
  virtual Status Servers(std::vector<std::string>& servers) = 0;
};

}  // namespace kestavon::archive
