// Lines written out on a thread of their own, so that whoever produces them
// never waits for whoever reads them: a live run goes on receiving, stamping
// and recording frames while the reader of its JSON Lines (a pipe nobody
// empties for a while, a slow terminal) falls behind. What waits for the
// reader is held in memory up to `capacity` bytes; a line that does not fit
// is dropped and counted, never waited for. Lines go out whole and in the
// order they were queued.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kestavon {

class LineQueue {
 public:
  static constexpr size_t kCapacity = 8 * 1024 * 1024;

  // Writes a run of whole lines; false when the output failed, after which
  // nothing more is written. Called on the queue's thread only.
  using Sink = std::function<bool(std::string_view)>;

  // `failed` is called once, on the queue's thread, when the sink fails.
  explicit LineQueue(Sink sink, std::function<void()> failed = {}, size_t capacity = kCapacity);
  // Finish().
  ~LineQueue();
  LineQueue(const LineQueue&) = delete;
  LineQueue& operator=(const LineQueue&) = delete;

  // Queues `line` without waiting. False when it was not queued: dropped
  // (counted) because the lines still waiting would then hold more than the
  // capacity, or refused because the output has failed.
  bool Put(std::string_view line);
  // Queues `last` whatever the queue holds (the summary is never dropped),
  // waits until every queued line has been written or the output failed, and
  // ends the thread; later Puts are refused. True when every write
  // succeeded.
  bool Finish(std::string_view last = {});

  long long Dropped() const;
  bool Failed() const;

 private:
  void WriteOut();

  Sink sink_;
  std::function<void()> failed_;
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::string waiting_;      // queued, not yet taken by the thread
  size_t writing_ = 0;       // bytes the thread is writing now
  long long dropped_ = 0;
  bool failedFlag_ = false;
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace kestavon
