/*
 * Turns raw TNC bytes into capture records. Receive splits the stream at FEND bytes and collects
 * each frame's escaped bytes in raw_. FrameEnded puts a timestamp frame before the frame, appends
 * both to the recording and feeds the same bytes to the stream reader. The decoder then calls
 * FrameDecoded, which passes stored records and beacon changes to the listener only while feeding_
 * is set.
 */
#include "live/live_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "capture/kiss_bytes.h"
#include "live/live_recording.h"

namespace kestavon {

std::string UtcStampText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[96];  // room for any int the compiler imagines
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  // Cut to kRxStampLength characters so the stamp keeps the capture's fixed width even if a year
  // outside 0..9999 widened the formatted text.
  return std::string(text, kiss::kRxStampLength);
}

LiveSession::LiveSession(FrameDecoder& decoder, LiveSessionListener& listener)
    : decoder_(decoder), listener_(listener), reader_(decoder), lastBeacon_(decoder.state.BeaconText) {
  raw_.reserve(1024);
  decoder_.AddListener(this);
}

LiveSession::~LiveSession() { decoder_.RemoveListener(this); }

void LiveSession::Receive(std::span<const uint8_t> bytes, std::chrono::system_clock::time_point arrival) {
  const uint8_t* p = bytes.data();
  const uint8_t* const end = p + bytes.size();
  while (p < end) {
    const void* found = std::memchr(p, kiss::kFend, static_cast<size_t>(end - p));
    const uint8_t* const fend = static_cast<const uint8_t*>(found);
    const uint8_t* const stop = fend != nullptr ? fend : end;
    if (inFrame_) {
      // Once raw_ reaches kMaxRawFrame, room is zero, so the rest of a longer frame is discarded
      // until the next FEND.
      const size_t room = kMaxRawFrame - raw_.size();
      raw_.insert(raw_.end(), p, p + std::min(room, static_cast<size_t>(stop - p)));
    }
    if (fend == nullptr) break;
    // Back-to-back FENDs leave raw_ empty and are skipped; bytes before the first FEND were never
    // collected because inFrame_ was still false.
    if (inFrame_ && !raw_.empty()) FrameEnded(arrival);
    raw_.clear();
    inFrame_ = true;
    p = fend + 1;
  }
}

void LiveSession::ConnectionLost() {
  if (inFrame_ && !raw_.empty()) ++cutFrames_;
  raw_.clear();
  inFrame_ = false;
}

const std::string& LiveSession::Stamp(std::chrono::system_clock::time_point arrival) {
  const long long second =
      std::chrono::duration_cast<std::chrono::seconds>(arrival.time_since_epoch()).count();
  // The text is rebuilt only when the arrival second changes, so frames within one second share
  // the cached stamp.
  if (second != stampSecond_) {
    stampSecond_ = second;
    stamp_ = UtcStampText(arrival);
  }
  return stamp_;
}

void LiveSession::FrameEnded(std::chrono::system_clock::time_point arrival) {
  const std::string& stamp = Stamp(arrival);
  std::vector<uint8_t> timestamp{kiss::kTimestampCommand};
  timestamp.insert(timestamp.end(), stamp.begin(), stamp.end());
  capture_ = kiss::Framed(timestamp);
  capture_.push_back(kiss::kFend);
  capture_.insert(capture_.end(), raw_.begin(), raw_.end());
  capture_.push_back(kiss::kFend);

  if (recording_ != nullptr && !recording_->failed() && !recording_->Append(capture_)) {
    listener_.RecordingFailed(recording_->error());
  }
  feeding_ = true;
  reader_.Feed(capture_);
  feeding_ = false;
  ++stampsWritten_;
}

void LiveSession::FrameDecoded(const DecodedFrame& frame) {
  // The decoder may be shared with other readers (the window's loads): only
  // this session's frames are told.
  if (!feeding_) return;
  switch (frame.use) {
    case FrameUse::Stored:
    case FrameUse::StoredWithoutClock: listener_.RecordStored(frame.list, frame.index); break;
    case FrameUse::Beacon:
      if (frame.beaconText != lastBeacon_) {
        lastBeacon_ = frame.beaconText;
        listener_.BeaconChanged(lastBeacon_, std::string(frame.rxText));
      }
      break;
    case FrameUse::Ignored:
    case FrameUse::NotStored: break;
  }
}

FileSummary LiveSession::summary() const {
  FileSummary summary = reader_.Counts();
  summary.kind = CaptureKind::Tnc;
  // The reader counts each stamp the session added; with 3 frames received and one TNC timestamp
  // frame among them, it counts 4 and 4 - 3 leaves 1.
  summary.frames.timestamp -= stampsWritten_;
  summary.cutFrames = cutFrames_;
  return summary;
}

long long LiveSession::FramesReceived() const {
  const FrameCounts& f = summary().frames;
  return f.timestamp + f.beacon + f.sensor + f.power + f.other;
}

}  // namespace kestavon
