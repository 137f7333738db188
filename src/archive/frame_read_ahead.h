// The frames of an archive read on a thread of their own, ahead of the code
// that takes them: while a copy waits for its target to commit (a server's
// transaction), the next frames are read from the source meanwhile. The
// taker sees the frames in the order Scan gives them. What is read ahead
// is bounded (a few chunks of frames), whatever the archive's size.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_store.h"

namespace kestavon::archive {

class FrameReadAhead {
 public:
  // Starts reading `range` of `from`, which nothing else uses until this is
  // destroyed.
  FrameReadAhead(ArchiveStore& from, const FrameRange& range);
  ~FrameReadAhead();  // stops the reading and waits for it
  FrameReadAhead(const FrameReadAhead&) = delete;
  FrameReadAhead& operator=(const FrameReadAhead&) = delete;

  // Hands each frame to `take`, in order, until the archive's end, a read
  // failure (returned), or `take` returning false (then the reading stops,
  // and the status is Ok). A frame carries what a copy needs: all of
  // StoredFrame but the summary of its stations (`stations`, `receptions`),
  // which its station and further receptions give.
  Status Each(const std::function<bool(const StoredFrame&)>& take);

 private:
  // A frame that owns what it holds; its strings keep their room from one
  // use to the next.
  struct OwnedReception {
    std::optional<std::string> station;
    std::string source;
    std::string rxText;
    int64_t rxUtc = 0;
  };
  struct OwnedFrame {
    std::string rxText;
    std::optional<int64_t> rxUtc;
    std::vector<uint8_t> bytes;
    FrameKind kind = FrameKind::Sensor;
    std::optional<int64_t> obcSeconds;
    std::vector<double> values;
    std::string beaconUtf8;
    std::string source;
    std::optional<std::string> station;
    std::vector<OwnedReception> further;
    void Keep(const StoredFrame& frame);
  };
  struct Chunk {
    std::vector<OwnedFrame> frames;
    size_t used = 0;
  };
  static constexpr size_t kFramesPerChunk = 2048;
  static constexpr size_t kChunks = 12;  // room for a server's transaction and more

  void Read();
  std::unique_ptr<Chunk> FreeChunk();  // waits for one; null once stopped
  void Hand(std::unique_ptr<Chunk> chunk);

  ArchiveStore& from_;
  FrameRange range_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Chunk>> free_;
  std::deque<std::unique_ptr<Chunk>> filled_;
  bool stop_ = false;      // the taker is done
  bool finished_ = false;  // the reading is done
  Status readStatus_;
  std::thread thread_;
};

}  // namespace kestavon::archive
