// Reading a file's blocks ahead of the one being decoded. On a capture that
// sits in the page cache the kernel's copy into our buffer costs about as
// much as decoding it; done on a thread of its own, the next blocks are
// copied while this one is decoded. The caller sees the same blocks, in the
// same order, as plain reads would give.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "capture/byte_marks.h"
#include "capture/regular_file.h"

namespace kestavon {

class ReadAhead {
 public:
  // Files of at most this size are read on the caller's thread: a thread
  // would cost more than it saves.
  static constexpr long long kThreadFrom = 4 * static_cast<long long>(kReadBlockSize);

  // `file` is open and stays open, read by nothing else, while this lives.
  // With `markers`, each block comes with the map of where they lie in it
  // (see byte_marks.h), made on the reading thread.
  explicit ReadAhead(RegularFile& file, std::optional<MarkerBytes> markers = std::nullopt);
  ~ReadAhead();  // stops reading and waits for a read in progress
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  struct Block {
    std::span<const uint8_t> bytes;
    const uint64_t* marks = nullptr;  // with markers only
    bool empty() const { return bytes.empty(); }
  };
  // The next block of the file; empty at its end or after a read error
  // (then file.ReadError() says which). A block stays valid until the next
  // call.
  Block Next();

 private:
  static constexpr size_t kSlots = 6;
  struct Slot {
    std::unique_ptr<uint8_t[]> bytes;
    std::unique_ptr<uint64_t[]> marks;
    size_t size = 0;
  };
  void ReadLoop();
  void Fill(Slot& slot);  // reads the next block into slot
  Block BlockOf(const Slot& slot) const;

  RegularFile& file_;
  std::optional<MarkerBytes> markers_;
  std::array<Slot, kSlots> slots_;
  // Blocks counted from the file's start: read by the thread, handed out by
  // Next, and given back (the caller is done with them).
  size_t filled_ = 0;
  size_t taken_ = 0;
  size_t returned_ = 0;
  bool stop_ = false;
  bool readerWaits_ = false;  // the thread sleeps until slots are free
  bool callerWaits_ = false;  // Next sleeps until a block is filled
  std::mutex mutex_;
  std::condition_variable slotsFree_;
  std::condition_variable blockFilled_;
  std::thread thread_;  // not started for a small file
};

}  // namespace kestavon
