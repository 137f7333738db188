/*
 * Runs the archive's Scan on a worker thread that copies frames into a fixed pool of chunks, while
 * Each replays them on the caller's thread. One mutex guards two queues: Read takes a chunk from
 * free_, fills it and puts it on filled_; Each takes it from filled_, visits its frames and
 * returns it to free_. One condition variable wakes both sides. stop_ ends the reading early, and
 * finished_ tells Each that no more chunks will come.
 */
#include "archive/frame_read_ahead.h"

namespace kestavon::archive {

// Copies with assign and resize, so the strings and vectors of a reused OwnedFrame keep their
// capacity and later copies seldom allocate.
void FrameReadAhead::OwnedFrame::Keep(const StoredFrame& frame) {
  rxText.assign(frame.rxText);
  rxUtc = frame.rxUtc;
  bytes.assign(frame.bytes.begin(), frame.bytes.end());
  kind = frame.kind;
  obcSeconds = frame.obcSeconds;
  values.assign(frame.values.begin(), frame.values.end());
  beaconUtf8.assign(frame.beaconUtf8);
  source.assign(frame.source);
  if (frame.station) {
    station.emplace(*frame.station);
  } else {
    station.reset();
  }
  further.resize(frame.further.size());
  for (size_t i = 0; i < frame.further.size(); ++i) {
    const StoredReception& heard = frame.further[i];
    OwnedReception& kept = further[i];
    if (heard.station) {
      kept.station.emplace(*heard.station);
    } else {
      kept.station.reset();
    }
    kept.source.assign(heard.source);
    kept.rxText.assign(heard.rxText);
    kept.rxUtc = heard.rxUtc;
  }
}

FrameReadAhead::FrameReadAhead(ArchiveStore& from, const FrameRange& range) : from_(from), range_(range) {
  for (size_t i = 0; i < kChunks; ++i) {
    auto chunk = std::make_unique<Chunk>();
    chunk->frames.resize(kFramesPerChunk);
    free_.push_back(std::move(chunk));
  }
  // The thread starts only after every chunk is in free_, since Read takes one at once.
  thread_ = std::thread(&FrameReadAhead::Read, this);
}

FrameReadAhead::~FrameReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::unique_ptr<FrameReadAhead::Chunk> FrameReadAhead::FreeChunk() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
  if (stop_) return nullptr;
  std::unique_ptr<Chunk> chunk = std::move(free_.front());
  free_.pop_front();
  chunk->used = 0;
  return chunk;
}

void FrameReadAhead::Hand(std::unique_ptr<Chunk> chunk) {
  {
    const std::lock_guard lock(mutex_);
    filled_.push_back(std::move(chunk));
  }
  changed_.notify_all();
}

void FrameReadAhead::Read() {
  std::unique_ptr<Chunk> chunk = FreeChunk();
  Status status;
  if (chunk) {
    status = from_.Scan(range_, [&](const StoredFrame& frame) {
      chunk->frames[chunk->used++].Keep(frame);
      // A full chunk is handed over and a fresh one awaited. With 12 chunks of 2048 frames, the
      // reader blocks once 24576 frames wait untaken.
      if (chunk->used < kFramesPerChunk) return true;
      Hand(std::move(chunk));
      chunk = FreeChunk();
      return chunk != nullptr;
    });
  }
  // A partly filled last chunk is handed over too; an empty one is dropped.
  if (chunk && chunk->used > 0) Hand(std::move(chunk));
  {
    const std::lock_guard lock(mutex_);
    readStatus_ = std::move(status);
    finished_ = true;
  }
  changed_.notify_all();
}

Status FrameReadAhead::Each(const std::function<bool(const StoredFrame&)>& take) {
  std::vector<StoredReception> further;
  for (;;) {
    std::unique_ptr<Chunk> chunk;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return finished_ || !filled_.empty(); });
      // Filled chunks are drained before the read status is returned, so frames read before a
      // failure still reach take.
      if (filled_.empty()) return readStatus_;
      chunk = std::move(filled_.front());
      filled_.pop_front();
    }
    bool more = true;
    for (size_t i = 0; i < chunk->used && more; ++i) {
      const OwnedFrame& kept = chunk->frames[i];
      // The StoredFrame built below views the chunk's storage and this vector. It is valid only
      // until the chunk goes back to free_.
      further.clear();
      for (const OwnedReception& heard : kept.further) {
        further.push_back({heard.station ? std::optional<std::string_view>(*heard.station) : std::nullopt, heard.source,
                           heard.rxText, heard.rxUtc});
      }
      StoredFrame frame;
      frame.rxText = kept.rxText;
      frame.rxUtc = kept.rxUtc;
      frame.bytes = kept.bytes;
      frame.kind = kept.kind;
      frame.obcSeconds = kept.obcSeconds;
      frame.values = kept.values;
      frame.beaconUtf8 = kept.beaconUtf8;
      frame.source = kept.source;
      if (kept.station) frame.station = *kept.station;
      frame.further = further;
      more = take(frame);
    }
    {
      const std::lock_guard lock(mutex_);
      free_.push_back(std::move(chunk));
      // Setting stop_ wakes a reader waiting in FreeChunk, which then returns null and ends the
      // Scan.
      if (!more) stop_ = true;
    }
    changed_.notify_all();
    if (!more) return Status::Ok();
  }
}

}  // namespace kestavon::archive
