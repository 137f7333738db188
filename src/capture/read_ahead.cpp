#include "capture/read_ahead.h"

#include <system_error>

namespace kestavon {

ReadAhead::ReadAhead(RegularFile& file) : file_(file) {
  const size_t slots = file_.Size() > kThreadFrom ? kSlots : 1;
  for (size_t i = 0; i < slots; ++i) slots_[i].bytes = std::make_unique_for_overwrite<uint8_t[]>(kReadBlockSize);
  if (slots == 1) return;
  try {
    thread_ = std::thread(&ReadAhead::ReadLoop, this);
  } catch (const std::system_error&) {
    // No thread to be had: the caller's thread reads, as for a small file.
  }
}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::ReadLoop() {
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || filled_ - returned_ < kSlots; });
      if (stop_) return;
      slot = &slots_[filled_ % kSlots];
    }
    // The slot is the thread's alone until it is counted as filled.
    const size_t got = file_.Read(slot->bytes.get(), kReadBlockSize);
    {
      const std::lock_guard lock(mutex_);
      slot->size = got;
      ++filled_;
    }
    changed_.notify_all();
    if (got == 0) return;
  }
}

std::span<const uint8_t> ReadAhead::Next() {
  if (!thread_.joinable()) {
    Slot& slot = slots_[0];
    slot.size = file_.Read(slot.bytes.get(), kReadBlockSize);
    return {slot.bytes.get(), slot.size};
  }
  std::unique_lock lock(mutex_);
  // The block handed out last is done with.
  if (taken_ > returned_) {
    ++returned_;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return filled_ > taken_; });
  const Slot& slot = slots_[taken_ % kSlots];
  ++taken_;
  if (slot.size == 0) {
    // Stay at the end: the thread is gone, and every later call gives the
    // same empty block.
    --taken_;
    return {};
  }
  return {slot.bytes.get(), slot.size};
}

}  // namespace kestavon
