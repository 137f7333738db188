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

namespace kestavon::forward {

// A frame that waits for a server.
struct OutboxFrame {
  int64_t frameId = 0;       // the archive's frame
  int64_t order = 0;         // its place in receive order (receive instant, then arrival)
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

class Outbox {
 public:
  virtual ~Outbox() = default;
  // Up to `limit` frames waiting for `server` whose next try is due at
  // `dueAtMs` (any time when nullopt), after `afterOrder` in receive order,
  // oldest first.
  virtual archive::Status Waiting(const std::string& server, std::optional<int64_t> dueAtMs, int64_t afterOrder,
                                  int limit, std::vector<OutboxFrame>& frames) = 0;
  virtual archive::Status MarkDelivered(const std::string& server, int64_t frameId, int64_t atMs) = 0;
  virtual archive::Status MarkRefused(const std::string& server, int64_t frameId, const std::string& why,
                                      int64_t atMs) = 0;
  virtual archive::Status MarkFailed(const std::string& server, int64_t frameId, int failures, int64_t nextTryMs,
                                     const std::string& why) = 0;
  virtual archive::Status Counts(const std::string& server, OutboxCounts& counts) = 0;
};

}  // namespace kestavon::forward
