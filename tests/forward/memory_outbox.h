// An outbox held in memory for the forwarder's tests: the same answers as
// the archive's, without a database under it.
#pragma once

#include <algorithm>
#include <map>

#include "forward/outbox.h"

namespace kestavon::test {

// Entries are keyed by frame order, so Waiting pages through them in that order, while the Mark
// methods find a frame by its id by searching every entry; every method answers with a default
// Status, so no call here reports a failure.
class MemoryOutbox : public forward::Outbox {
 public:
  // Only Waiting entries are handed out by Waiting or counted as waiting; Delivered and Refused
  // are never changed back by any method here.
  enum class State { Waiting, Delivered, Refused };
  struct Entry {
    forward::OutboxFrame frame;
    State state = State::Waiting;
    // Zero makes a new entry due for any dueAtMs of zero or more.
    int64_t nextTryMs = 0;
    std::string why;
  };

  // A frame whose order is already held replaces that entry, and its state, retry time and reason
  // start over.
  void Add(forward::OutboxFrame frame) {
    Entry entry;
    entry.frame = std::move(frame);
    entries_[entry.frame.order] = std::move(entry);
  }
  const std::map<int64_t, Entry>& Entries() const { return entries_; }

  archive::Status Waiting(const std::string&, std::optional<int64_t> dueAtMs, int64_t afterOrder, int limit,
                          std::vector<forward::OutboxFrame>& frames) override {
    // upper_bound skips every order up to and including afterOrder, so a caller passes the last
    // order it got to read the next batch; limit counts frames already in the vector too, and a
    // limit of zero or less adds nothing.
    for (auto it = entries_.upper_bound(afterOrder); it != entries_.end() && static_cast<int>(frames.size()) < limit; ++it) {
      const Entry& entry = it->second;
      // Without dueAtMs every waiting entry qualifies; with it, an entry whose nextTryMs is 5000
      // is left out for dueAtMs 4000 and given for 5000.
      if (entry.state == State::Waiting && (!dueAtMs || entry.nextTryMs <= *dueAtMs)) frames.push_back(entry.frame);
    }
    return {};
  }
  archive::Status MarkDelivered(const std::string&, int64_t frameId, int64_t) override {
    Find(frameId).state = State::Delivered;
    return {};
  }
  archive::Status MarkRefused(const std::string&, int64_t frameId, const std::string& why, int64_t) override {
    Entry& entry = Find(frameId);
    entry.state = State::Refused;
    entry.why = why;
    // lastError_ keeps the latest reason from a refusal or a failure; a later delivery leaves it
    // as it was.
    lastError_ = why;
    return {};
  }
  archive::Status MarkFailed(const std::string&, int64_t frameId, int failures, int64_t nextTryMs,
                             const std::string& why) override {
    // The state stays Waiting, so the frame comes back from Waiting once dueAtMs reaches the new
    // nextTryMs.
    Entry& entry = Find(frameId);
    entry.frame.failures = failures;
    entry.nextTryMs = nextTryMs;
    entry.why = why;
    lastError_ = why;
    return {};
  }
  archive::Status Counts(const std::string&, forward::OutboxCounts& counts) override {
    counts = {};
    for (const auto& [order, entry] : entries_) {
      switch (entry.state) {
        case State::Delivered: ++counts.delivered; break;
        case State::Refused: ++counts.refused; break;
        case State::Waiting:
          ++counts.waiting;
          // The map runs in ascending order, so this is the receive time of the waiting frame with
          // the lowest order, not the smallest receive time.
          if (!counts.oldestWaitingRxUtcMs) counts.oldestWaitingRxUtcMs = entry.frame.rxUtcMs;
          // The first waiting entry seeds the minimum with its own time; retry times of 900 then
          // 300 leave 300, and nextTryMs stays empty when nothing waits.
          counts.nextTryMs = std::min(counts.nextTryMs.value_or(entry.nextTryMs), entry.nextTryMs);
          break;
      }
    }
    counts.lastError = lastError_;
    return {};
  }

 private:
  // The search is by frameId, not by the order key, and goes through the entries one by one.
  Entry& Find(int64_t frameId) {
    for (auto& [order, entry] : entries_) {
      if (entry.frame.frameId == frameId) return entry;
    }
    return entries_.at(INT64_MIN);  // throws: a frame the outbox never held
  }
  std::map<int64_t, Entry> entries_;
  std::string lastError_;
};

}  // namespace kestavon::test
