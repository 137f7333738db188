// The KISS reader against a plain transcription of its framing rules.
//
// Input: a control byte (bits 0..2: how many chunk-size bytes follow; bit 3:
// start with nearly full record lists), the chunk sizes, then the capture.
// The streaming reader gets the capture in pieces of those sizes (cycled);
// the transcription reads it byte by byte, collects and unescapes each frame
// and stores it the same way. Both must end in the same state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "capture/kiss_bytes.h"
#include "capture/kiss_reader.h"
#include "decode/frame_decoder.h"
#include "fuzz_support.h"

namespace {

using namespace kestavon;
using namespace kestavon::kiss;

// Frames that the reader examines, unescaped, in file order.
std::vector<std::vector<uint8_t>> ExaminedFrames(std::span<const uint8_t> bytes) {
  std::vector<std::vector<uint8_t>> frames;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = bytes[i++];
    if (lead != kFend) {  // skip up to and including the next FEND
      while (i < bytes.size() && bytes[i++] != kFend) {
      }
      continue;
    }
    std::vector<uint8_t> collected;
    while (i < bytes.size()) {
      const uint8_t byte = bytes[i++];
      if (byte == kFend) break;
      collected.push_back(byte);
    }
    std::vector<uint8_t> frame;
    for (size_t k = 0; k < collected.size(); ++k) {
      const bool escape = collected[k] == kFesc && k + 1 < collected.size();
      if (escape && collected[k + 1] == kTfend) {
        frame.push_back(kFend);
        ++k;
      } else if (escape && collected[k + 1] == kTfesc) {
        frame.push_back(kFesc);
        ++k;
      } else {
        frame.push_back(collected[k]);
      }
    }
    if (!frame.empty()) frames.push_back(std::move(frame));
  }
  return frames;
}

void Examine(const std::vector<uint8_t>& frame, FrameDecoder& ctx) {
  TelemetryState& s = ctx.state;
  // Frames beyond the 16-bit length keep the largest length, which no kind has.
  s.FrameLen = static_cast<int16_t>(std::min<size_t>(frame.size(), INT16_MAX));
  for (size_t k = 1; k <= frame.size() && k <= kFrameBufSize; ++k) s.FrameBuf[k] = frame[k - 1];
  if (s.FrameBuf[1] == 9) {
    s.RxStamp.assign(s.FrameBuf.begin() + 2, s.FrameBuf.begin() + 21);
  } else {
    ctx.TakeFrame();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestavon::fuzz;
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const size_t sizeCount = control & 7u;
  const bool nearlyFull = (control & 8u) != 0;
  if (size < 1 + sizeCount) return 0;
  const std::span<const uint8_t> chunkSizes(data + 1, sizeCount);
  const std::span<const uint8_t> capture(data + 1 + sizeCount, size - 1 - sizeCount);
  const RegionalForms forms;

  TelemetryState& streamed = FreshState(0, nearlyFull);
  CountingListener streamedListener;
  FrameDecoder streamedCtx(streamed, forms);
  streamedCtx.AddListener(&streamedListener);
  KissStreamReader reader(streamedCtx);
  if (chunkSizes.empty()) {
    reader.Feed(capture);
  } else {
    size_t at = 0;
    for (size_t piece = 0; at < capture.size(); ++piece) {
      // A size byte of 0 feeds an empty piece, then one byte.
      size_t length = chunkSizes[piece % chunkSizes.size()];
      if (length == 0) reader.Feed(capture.subspan(at, 0));
      length = std::min(std::max<size_t>(length, 1), capture.size() - at);
      reader.Feed(capture.subspan(at, length));
      at += length;
    }
  }
  reader.Finish();

  TelemetryState& expected = FreshState(1, nearlyFull);
  CountingListener expectedListener;
  FrameDecoder expectedCtx(expected, forms);
  expectedCtx.AddListener(&expectedListener);
  for (const auto& frame : ExaminedFrames(capture)) Examine(frame, expectedCtx);

  CheckInvariants(streamed);
  KESTAVON_FUZZ_CHECK(SameState(streamed, expected));
  KESTAVON_FUZZ_CHECK(streamedListener.beaconChanges == expectedListener.beaconChanges);
  return 0;
}
