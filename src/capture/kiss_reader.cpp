#include "capture/kiss_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "capture/byte_marks.h"
#include "capture/kiss_bytes.h"
#include "capture/read_ahead.h"
#include "capture/regular_file.h"
#include "decode/frame_decoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestavon {
namespace {

using kiss::kFend;
using kiss::kFesc;
using kiss::kTfend;
using kiss::kTfesc;

#if defined(__SSE2__)
__m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store16(uint8_t* p, __m128i chunk) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), chunk); }

// The first `count` (0..16) bytes of `taken`, the rest of `kept`: what a
// store of `count` bytes leaves in 16 bytes that held `kept`.
__m128i Blend16(__m128i taken, __m128i kept, int count) {
  const __m128i take = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(count)),
                                      _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  return _mm_or_si128(_mm_and_si128(take, taken), _mm_andnot_si128(take, kept));
}
#endif

// Copies n bytes from src to dest, in whole chunks while both sides have
// room for them. Nothing else in dest changes: the frame buffer keeps what
// lies behind the frame. Nearly every byte of a capture passes here, in runs
// of a few dozen bytes, so there is no call and no byte loop per run.
void CopyRun(const uint8_t* src, size_t n, uint8_t* dest, const uint8_t* srcEnd, const uint8_t* destEnd) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) Store16(dest + i, Load16(src + i));
  if (i < n && src + i + 16 <= srcEnd && dest + i + 16 <= destEnd) {
    Store16(dest + i, Blend16(Load16(src + i), Load16(dest + i), static_cast<int>(n - i)));
    return;
  }
#else
  (void)srcEnd;
  (void)destEnd;
#endif
  for (; i < n; ++i) dest[i] = src[i];
}

}  // namespace

void KissStreamReader::Feed(std::span<const uint8_t> bytes) {
  const uint8_t* const data = bytes.data();
  const size_t size = bytes.size();
  // Marked in pieces, so that the map stays small whatever the size.
  constexpr size_t kPiece = 64 * 1024;
  marks_.resize(MarkWords(kPiece));
  for (size_t offset = 0; offset < size; offset += kPiece) {
    const size_t piece = std::min(kPiece, size - offset);
    MarkBytes(data + offset, piece, kFramingBytes, marks_.data());
    FeedMarked(data + offset, piece, marks_.data());
  }
}

void KissStreamReader::FeedMarked(const uint8_t* data, size_t size, const uint64_t* marks) {
  size_t p = 0;
  while (p < size) {
    switch (state_) {
      case State::WaitLead:
        if (data[p++] == kFend) {
          state_ = State::Collect;
          frameLength_ = 0;
          pendingEscape_ = false;
        } else {
          state_ = State::Skip;
        }
        break;
      case State::Skip: {
        size_t fend = NextMark(marks, p, size);
        while (fend < size && data[fend] != kFend) fend = NextMark(marks, fend + 1, size);
        if (fend == size) return;
        p = fend + 1;
        state_ = State::WaitLead;
        break;
      }
      case State::Collect: p = CollectFrames(data, size, marks, p); break;
    }
  }
}

[[gnu::always_inline]] inline void KissStreamReader::EndCollectedFrame() {
  if (frameLength_ == 0) return;  // FEND FEND: an empty frame is dropped
  TelemetryState& s = decoder_.state;
  // FrameLen is 16 bits; longer frames keep the largest length, which no frame
  // kind has, so they make no record.
  s.FrameLen = static_cast<int16_t>(std::min<long long>(frameLength_, INT16_MAX));
  if (s.FrameBuf[1] == kiss::kTimestampCommand) {
    // Positions 2..20 whatever the frame's length: a short timestamp frame
    // takes the rest from what earlier frames left in the buffer. Nearly
    // every timestamp replaces one of the same length, in place.
    const char* stamp = reinterpret_cast<const char*>(&s.FrameBuf[2]);
    if (s.RxStamp.size() == kiss::kRxStampLength) {
      std::memcpy(s.RxStamp.data(), stamp, kiss::kRxStampLength);
    } else {
      s.RxStamp.assign(stamp, kiss::kRxStampLength);
    }
    ++counts_.frames.timestamp;
  } else if (frameKept_ < FrameBufInUse(s) && (s.FrameLen == kSensorFrameLen || s.FrameLen == kPowerFrameLen)) {
    // The lists were emptied while this frame arrived: it began while they
    // were full, so only its first positions were kept, and the rest of the
    // buffer is not this frame's. It is what it was when it began, a frame
    // that met a full list.
    CountDecoded(counts_, s.FrameLen, FrameUse::NotStored);
  } else {
    CountDecoded(counts_, s.FrameLen, decoder_.TakeFrame());
  }
  frameLength_ = 0;
}

size_t KissStreamReader::CollectFrames(const uint8_t* data, size_t size, const uint64_t* marks, size_t p) {
  // The frame's length and escape state live in locals while the frame's
  // bytes are taken, and a frame that follows with its own lead FEND is
  // taken in the same loop: this runs for every frame of a capture, and the
  // members would be stored and loaded around every step.
  long long length = frameLength_;
  bool escape = pendingEscape_;
  std::array<uint8_t, kFrameBufSize + 1>& buffer = decoder_.state.FrameBuf;
  uint8_t* const frame = &buffer[1];  // frame byte k at frame[k - 1]
  for (;;) {
    // Bytes past what a frame can still be used for are only counted: once
    // the lists are full that is most of every frame. The limit is taken
    // when the frame starts and holds to its end, so a frame is kept whole
    // or known to be cut.
    if (length == 0) frameKept_ = decoder_.PositionsInUse();
    const long long inUse = frameKept_;
    bool ended = false;
    while (p < size) {
      if (escape) {
        escape = false;
        uint8_t byte = kFesc;  // a lone FESC stays; the byte after it is looked at afresh
        if (data[p] == kTfend || data[p] == kTfesc) byte = data[p++] == kTfend ? kFend : kFesc;
        if (length < inUse) frame[length] = byte;
        ++length;
        continue;
      }
      // A run of plain bytes up to the next FEND or FESC.
      const size_t stop = NextMark(marks, p, size);
      if (length < inUse) {
        const size_t count = std::min<size_t>(stop - p, static_cast<size_t>(inUse - length));
        CopyRun(data + p, count, frame + length, data + size, buffer.data() + buffer.size());
      }
      length += static_cast<long long>(stop - p);
      p = stop;
      if (p == size) break;
      if (data[p++] == kFend) {
        ended = true;
        break;
      }
      escape = true;
    }
    frameLength_ = length;
    pendingEscape_ = escape;
    if (!ended) return p;
    EndCollectedFrame();  // a frame that ends at a FEND has no escape pending
    // The next frame's lead FEND: taken here; anything else is the
    // caller's to look at.
    if (p == size || data[p] != kFend) {
      state_ = State::WaitLead;
      return p;
    }
    ++p;
    length = 0;
    escape = false;
  }
}

void KissStreamReader::Finish() {
  if (state_ == State::Collect) EndFrame();
  state_ = State::WaitLead;
}

void KissStreamReader::EndFrame() {
  if (pendingEscape_) {
    Emit(kFesc);
    pendingEscape_ = false;
  }
  EndCollectedFrame();
}

FileSummary ReadKissFile(const std::string& path, FrameDecoder& decoder, ProgressReport progress) {
  RegularFile file;
  if (const std::error_code error = file.Open(path)) return UnopenedFile(path, CaptureKind::Kiss, error);
  KissStreamReader reader(decoder);
  ReadAhead blocks(file, kFramingBytes);
  progress.SetSize(static_cast<uint64_t>(file.Size()));
  uint64_t done = 0;
  size_t sinceReport = 0;
  bool cancelled = false;
  for (ReadAhead::Block block = blocks.Next(); !block.empty(); block = blocks.Next()) {
    reader.FeedMarked(block.bytes.data(), block.bytes.size(), block.marks);
    done += block.bytes.size();
    sinceReport += block.bytes.size();
    if (sinceReport >= kKissProgressStride) {
      sinceReport = 0;
      if (!progress.Report(done)) {
        cancelled = true;
        break;
      }
    }
  }
  // A frame that a read error cut off is not decoded: its end is unknown.
  if (!cancelled && !file.ReadError()) reader.Finish();
  return ReadFileSummary(reader.Counts(), path, cancelled, file.ReadError());
}

}  // namespace kestavon
