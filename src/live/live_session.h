// A live session: KISS frames from a TNC's TCP stream, decoded as they arrive
// and, when asked, recorded as a capture.
//
// The TNC link is plain KISS: every FEND ends a frame and may open the next
// (empty frames are dropped), and bytes before the first FEND of a connection
// are the tail of a frame joined late and are dropped too. Frames from a TNC
// carry no receive time, so each complete frame is stamped with the local
// clock at the moment its last byte arrived (UTC, "YYYY-MM-DD hh:mm:ss") and
// becomes the two frames a capture holds for it: a timestamp frame (command 9
// and the 19 characters), then the frame itself as the TNC escaped it. Those
// bytes are appended to the recording in one write and the same bytes go
// through the capture reader to the decoder, so opening the recording later
// gives exactly the records the session gave.
//
// Standard C++ only: the connection (Qt Network in the program) hands bytes to
// Receive() and tells ConnectionLost(); tests drive it directly.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "capture/file_summary.h"
#include "capture/kiss_reader.h"
#include "decode/channel_table.h"
#include "decode/frame_decoder.h"

namespace kestavon {

class LiveRecording;

// "YYYY-MM-DD hh:mm:ss" of `time` in UTC, the form of a capture's timestamps.
std::string UtcStampText(std::chrono::system_clock::time_point time);

// What a session tells as frames are decoded; called from Receive().
class LiveSessionListener {
 public:
  virtual ~LiveSessionListener() = default;
  // Record `index` of `list` has just been stored.
  virtual void RecordStored(RecordListKind list, int index) = 0;
  // A beacon frame brought a BeaconText different from the one before.
  virtual void BeaconChanged(const std::string& beaconText, const std::string& rxTime) = 0;
  // The recording could not be written; nothing more is recorded.
  virtual void RecordingFailed(std::error_code error) = 0;
};

class LiveSession final : private FrameListener {
 public:
  // The longest frame kept whole, as the TNC escaped it. A longer frame (no
  // telemetry kind is anywhere near as long) is recorded and decoded with its
  // first kMaxRawFrame bytes, so a peer that never sends a FEND cannot make
  // memory grow.
  static constexpr size_t kMaxRawFrame = 64 * 1024;

  // Listens to `decoder` for as long as it lives.
  LiveSession(FrameDecoder& decoder, LiveSessionListener& listener);
  ~LiveSession() override;
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // Where frames are recorded from now on; null for none. Not owned.
  void SetRecording(LiveRecording* recording) { recording_ = recording; }

  // Bytes as read from the connection; `arrival` is when they were read, the
  // receive time of every frame that ends in them.
  void Receive(std::span<const uint8_t> bytes, std::chrono::system_clock::time_point arrival);
  // The connection ended or the device went away: a frame it cut is dropped
  // and counted (summary().cutFrames), not joined to the bytes of the next
  // connection.
  void ConnectionLost();

  // Counts of the frames received so far, as for a file of a batch (every
  // non-empty frame once, by command byte 9 or by FrameLen; records not
  // stored; sensor records without an on-board time). The timestamp frames
  // the session writes before each frame are not counted: `timestamp`
  // counts only frames with command byte 9 from the TNC.
  FileSummary summary() const;
  long long FramesReceived() const;

 private:
  void FrameEnded(std::chrono::system_clock::time_point arrival);
  // FrameListener: what the decoder made of a frame this session handed it.
  void FrameDecoded(const DecodedFrame& frame) override;
  bool NeedsWholeFrames() const override { return false; }
  const std::string& Stamp(std::chrono::system_clock::time_point arrival);

  FrameDecoder& decoder_;
  LiveSessionListener& listener_;
  LiveRecording* recording_ = nullptr;
  KissStreamReader reader_;
  bool inFrame_ = false;       // a FEND has been seen on this connection
  bool feeding_ = false;       // the decoder is taking this session's frames
  std::vector<uint8_t> raw_;   // the frame so far, still escaped
  std::vector<uint8_t> capture_;  // what the capture holds for one frame
  std::string lastBeacon_;
  long long stampSecond_ = -1;
  std::string stamp_;
  long long stampsWritten_ = 0;
  long long cutFrames_ = 0;
};

}  // namespace kestavon
