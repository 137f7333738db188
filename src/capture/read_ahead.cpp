#include "capture/read_ahead.h"

#include <system_error>

namespace kestavon {

ReadAhead::ReadAhead(RegularFile& file, std::optional<MarkerBytes> markers) : file_(file), markers_(markers) {
  const size_t slots = file_.Size() > kThreadFrom ? kSlots : 1;
  for (size_t i = 0; i < slots; ++i) {
    slots_[i].bytes = std::make_unique_for_overwrite<uint8_t[]>(kReadBlockSize);
    if (markers_) slots_[i].marks = std::make_unique_for_overwrite<uint64_t[]>(MarkWords(kReadBlockSize));
  }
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
  slotsFree_.notify_one();
  thread_.join();
}

// The thread runs ahead until every slot is full and then sleeps until half
// of them are free again, and each side wakes the other only when it sleeps:
// a wake-up per block costs more than the copy of a block.
void ReadAhead::ReadLoop() {
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      if (filled_ - returned_ == kSlots) {
        readerWaits_ = true;
        slotsFree_.wait(lock, [this] { return stop_ || filled_ - returned_ <= kSlots / 2; });
        readerWaits_ = false;
      }
      if (stop_) return;
      slot = &slots_[filled_ % kSlots];
    }
    // The slot is the thread's alone until it is counted as filled.
    Fill(*slot);
    const size_t got = slot->size;
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      ++filled_;
      wake = callerWaits_;
    }
    if (wake) blockFilled_.notify_one();
    if (got == 0) return;
  }
}

void ReadAhead::Fill(Slot& slot) {
  slot.size = file_.Read(slot.bytes.get(), kReadBlockSize);
  if (markers_) MarkBytes(slot.bytes.get(), slot.size, *markers_, slot.marks.get());
}

ReadAhead::Block ReadAhead::BlockOf(const Slot& slot) const {
  return {{slot.bytes.get(), slot.size}, slot.marks.get()};
}

ReadAhead::Block ReadAhead::Next() {
  if (!thread_.joinable()) {
    Fill(slots_[0]);
    return BlockOf(slots_[0]);
  }
  std::unique_lock lock(mutex_);
  // The block handed out last is done with.
  if (taken_ > returned_) {
    ++returned_;
    if (readerWaits_ && filled_ - returned_ <= kSlots / 2) slotsFree_.notify_one();
  }
  if (filled_ == taken_) {
    callerWaits_ = true;
    blockFilled_.wait(lock, [this] { return filled_ > taken_; });
    callerWaits_ = false;
  }
  const Slot& slot = slots_[taken_ % kSlots];
  if (slot.size == 0) return {};  // the end, for this and every later call: the thread is gone
  ++taken_;
  return BlockOf(slot);
}

}  // namespace kestavon
