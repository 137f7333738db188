// KISS capture files (.kss).
//
// A capture is a plain byte stream. Each frame is written FEND, escaped bytes,
// FEND (FEND = 0xC0); inside a frame FESC TFEND (0xDB 0xDC) stands for 0xC0 and
// FESC TFESC (0xDB 0xDD) for 0xDB, and a FESC followed by anything else is kept
// as it is. Frames are expected to carry both their FENDs, so two frames in a
// row are separated by two FEND bytes. The reader waits for a lead byte: a
// FEND opens a frame that runs to the next FEND (or the end of the file); any
// other lead byte is skipped together with everything up to and including the
// next FEND. This is how the ground stations' captures have always been read,
// so a frame that shares its opening FEND with the previous frame's closing
// one is skipped.
//
// The first unescaped byte is the KISS command byte. Command 9 is a timestamp
// frame: its bytes 2..20 are the 19-character receive time (RxStamp) of the
// frames that follow. Every other non-empty frame goes to DecodeFrame.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "capture/byte_marks.h"
#include "capture/file_summary.h"
#include "capture/kiss_bytes.h"
#include "capture/load_progress.h"
#include "decode/frame_decoder.h"

namespace kestavon {

// Reads one capture. `read` is false, with the error, when the file cannot be
// opened or is not a regular file (a folder, FIFO or device: "not a regular
// file"); the shared state is then unchanged. A read error after the open
// (a bad block) is a failure too, `failedPartWay` set: the frames before it
// stay decoded, a frame it cut off is dropped. A large file reports its
// progress after every kKissProgressStride bytes, between two blocks; when
// the answer is to stop, the reader stops there (a frame cut by the stop is
// not decoded) and reports `cancelled`. Files smaller than that report none.
inline constexpr size_t kKissProgressStride = size_t{1} << 20;
// The bytes that end a run of plain bytes inside a frame.
inline constexpr MarkerBytes kFramingBytes{kiss::kFend, kiss::kFesc};
FileSummary ReadKissFile(const std::string& path, FrameDecoder& decoder, ProgressReport progress = {});

// The same framing over bytes already in memory, in pieces of any size; used
// by the file reader and by tests that split one capture at every boundary.
class KissStreamReader {
 public:
  explicit KissStreamReader(FrameDecoder& decoder) : decoder_(decoder) {}
  void Feed(std::span<const uint8_t> bytes);
  // The same with the map of the FEND and FESC bytes in data (kFramingBytes,
  // see byte_marks.h) made already.
  void FeedMarked(const uint8_t* data, size_t size, const uint64_t* marks);
  // End of input: a frame still open is complete with what it has.
  void Finish();
  // The frames examined so far, by kind, and what the lists could not take
  // (path, kind and read are left to the caller).
  const FileSummary& Counts() const { return counts_; }
  // True when the next FEND would open a frame: no frame is being collected
  // and no stray bytes are being skipped. A writer appending to a capture
  // uses it to know whether the file ends cleanly.
  bool BetweenFrames() const { return state_ == State::WaitLead; }

 private:
  enum class State { WaitLead, Skip, Collect };
  // Takes frames from p on while one follows the other; returns where it
  // stopped (the end of data, or a byte that is no lead FEND).
  size_t CollectFrames(const uint8_t* data, size_t size, const uint64_t* marks, size_t p);
  void EndFrame();
  void EndCollectedFrame();  // EndFrame without an escape pending
  void Emit(uint8_t byte) {
    ++frameLength_;
    if (frameLength_ <= kFrameBufSize) decoder_.state.FrameBuf[static_cast<size_t>(frameLength_)] = byte;
  }

  FrameDecoder& decoder_;
  std::vector<uint64_t> marks_;  // Feed's map of the piece it passes on
  State state_ = State::WaitLead;
  bool pendingEscape_ = false;
  long long frameLength_ = 0;  // unescaped bytes of the frame so far
  int frameKept_ = kFrameBufSize;  // FrameBuf positions kept of the frame being collected
  FileSummary counts_;
};

}  // namespace kestavon
