/*
 * Moves queued text to the sink on one worker thread started in the constructor. Put appends to a
 * shared buffer under the mutex and wakes the thread, which swaps the whole buffer out and writes
 * it unlocked, so producers never wait on the sink. Finish sets finishing_, after which the thread
 * drains what is left and returns. A sink failure empties the buffer and refuses every later Put.
 */
#include "live/line_queue.h"

#include <utility>

namespace kestavon {

LineQueue::LineQueue(Sink sink, std::function<void()> failed, size_t capacity)
    : sink_(std::move(sink)), failed_(std::move(failed)), capacity_(capacity) {
  thread_ = std::thread(&LineQueue::WriteOut, this);
}

LineQueue::~LineQueue() { Finish(); }

bool LineQueue::Put(std::string_view line) {
  {
    std::lock_guard lock(mutex_);
    if (failedFlag_ || finishing_) return false;
    // What the thread is writing is still held too.
    if (waiting_.size() + writing_ + line.size() > capacity_) {
      // With capacity 100, 60 bytes being written and 30 waiting, a 20-byte line makes 110 and is
      // dropped here; refusals after failure or finishing are not counted.
      ++dropped_;
      return false;
    }
    waiting_.append(line);
  }
  wake_.notify_one();
  return true;
}

bool LineQueue::Finish(std::string_view last) {
  {
    std::lock_guard lock(mutex_);
    if (!finishing_) {
      if (!failedFlag_) waiting_.append(last);
      finishing_ = true;
    }
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  return !Failed();
}

long long LineQueue::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

bool LineQueue::Failed() const {
  std::lock_guard lock(mutex_);
  return failedFlag_;
}

void LineQueue::WriteOut() {
  std::string batch;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !waiting_.empty() || finishing_; });
    if (waiting_.empty()) return;  // finishing, and all is out
    batch.clear();
    batch.swap(waiting_);
    writing_ = batch.size();
    lock.unlock();
    const bool ok = sink_(batch);
    lock.lock();
    writing_ = 0;
    if (!ok) {
      failedFlag_ = true;
      waiting_.clear();
      waiting_.shrink_to_fit();
      lock.unlock();
      if (failed_) failed_();
      return;
    }
    // A large batch keeps its memory only while the reader is behind.
    if (batch.capacity() > capacity_ / 4) std::string().swap(batch);
  }
}

}  // namespace kestavon
