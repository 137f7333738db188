#include "capture/kiss_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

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

bool IsFendOrFesc(uint8_t byte) { return byte == kFend || byte == kFesc; }

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at p is a FEND or a FESC.
unsigned FendOrFescMask(__m128i chunk) {
  const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
  const __m128i fesc = _mm_set1_epi8(static_cast<char>(kFesc));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, fend), _mm_cmpeq_epi8(chunk, fesc))));
}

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

// The first FEND or FESC in [p, end), or end.
const uint8_t* FindFendOrFesc(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    if (const unsigned mask = FendOrFescMask(Load16(p))) return p + __builtin_ctz(mask);
  }
#endif
  while (p < end && !IsFendOrFesc(*p)) ++p;
  return p;
}

// As FindFendOrFesc, copying the bytes before the stop to dest, which has
// room for end - p bytes. Nothing else in dest changes: the frame buffer
// keeps what lies behind the frame. Nearly every byte of a capture passes
// here, in runs of a few dozen bytes, so the scan and the copy are one pass
// in whole chunks, without a call or a byte loop per run.
const uint8_t* CopyUntilFendOrFesc(const uint8_t* p, const uint8_t* end, uint8_t* dest) {
  const uint8_t* const start = p;
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const __m128i chunk = Load16(p);
    uint8_t* const to = dest + (p - start);
    if (const unsigned mask = FendOrFescMask(chunk)) {
      const int count = __builtin_ctz(mask);
      Store16(to, Blend16(chunk, Load16(to), count));
      return p + count;
    }
    Store16(to, chunk);
  }
#endif
  for (; p < end && !IsFendOrFesc(*p); ++p) dest[p - start] = *p;
  return p;
}

}  // namespace

void KissStreamReader::Feed(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  while (p < end) {
    switch (state_) {
      case State::WaitLead:
        if (*p++ == kFend) {
          state_ = State::Collect;
          frameLength_ = 0;
          pendingEscape_ = false;
        } else {
          state_ = State::Skip;
        }
        break;
      case State::Skip: {
        const void* fend = std::memchr(p, kFend, static_cast<size_t>(end - p));
        if (fend == nullptr) return;
        p = static_cast<const uint8_t*>(fend) + 1;
        state_ = State::WaitLead;
        break;
      }
      case State::Collect: {
        // The frame's length and escape state live in locals while the
        // frame's bytes are taken: this loop runs once or twice per frame of
        // the capture, and the members would be stored and loaded around
        // every step.
        long long length = frameLength_;
        bool escape = pendingEscape_;
        uint8_t* const frame = &ctx_.state.FrameBuf[1];  // frame byte k at frame[k - 1]
        bool ended = false;
        while (p < end) {
          if (escape) {
            escape = false;
            uint8_t byte = kFesc;  // a lone FESC stays; the byte after it is looked at afresh
            if (*p == kTfend || *p == kTfesc) byte = *p++ == kTfend ? kFend : kFesc;
            if (length < kFrameBufSize) frame[length] = byte;
            ++length;
            continue;
          }
          // Runs of plain bytes up to the next FEND or FESC are copied in
          // one go; what the buffer cannot hold is only counted.
          const uint8_t* stop = end;
          if (length < kFrameBufSize) {
            const uint8_t* const limit = p + std::min<long long>(end - p, kFrameBufSize - length);
            stop = CopyUntilFendOrFesc(p, limit, frame + length);
            if (stop == limit && limit != end) stop = FindFendOrFesc(stop, end);
          } else {
            stop = FindFendOrFesc(p, end);
          }
          length += stop - p;
          p = stop;
          if (p == end) break;
          if (*p++ == kFend) {
            ended = true;
            break;
          }
          escape = true;
        }
        frameLength_ = length;
        pendingEscape_ = escape;
        if (ended) {
          EndFrame();
          state_ = State::WaitLead;
        }
        break;
      }
    }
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
  if (frameLength_ == 0) return;  // FEND FEND: an empty frame is dropped
  TelemetryState& s = ctx_.state;
  // FrameLen is 16 bits; longer frames keep the largest length, which no frame
  // kind has, so they make no record.
  s.FrameLen = static_cast<int16_t>(std::min<long long>(frameLength_, INT16_MAX));
  if (s.FrameBuf[1] == kiss::kTimestampCommand) {
    // Positions 2..20 whatever the frame's length: a short timestamp frame
    // takes the rest from what earlier frames left in the buffer.
    // Assigned from a char range, the text reuses its storage; a range of
    // unsigned bytes would build a new string for every frame.
    s.RxStamp.assign(reinterpret_cast<const char*>(&s.FrameBuf[2]), kiss::kRxStampLength);
    ++counts_.frames.timestamp;
  } else {
    CountDecoded(counts_, s.FrameLen, DecodeFrame(ctx_));
  }
  frameLength_ = 0;
}

FileSummary ReadKissFile(const std::string& path, LoadContext& ctx) {
  ctx.window.SetBusyPointer(true);
  RegularFile file;
  if (const std::error_code error = file.Open(path)) {
    FileSummary unread;
    unread.path = path;
    unread.read = false;
    unread.error = error;
    return unread;
  }
  KissStreamReader reader(ctx);
  ReadAhead blocks(file);
  size_t sinceEventPass = 0;
  bool cancelled = false;
  // A read error ends the capture like its end would.
  for (std::span<const uint8_t> block = blocks.Next(); !block.empty(); block = blocks.Next()) {
    reader.Feed(block.data(), block.size());
    sinceEventPass += block.size();
    if (sinceEventPass >= kKissEventStride) {
      sinceEventPass = 0;
      if (!ctx.window.ProcessPendingEvents()) {
        cancelled = true;
        break;
      }
    }
  }
  if (!cancelled) reader.Finish();
  FileSummary summary = reader.Counts();
  summary.path = path;
  summary.cancelled = cancelled;
  return summary;
}

}  // namespace kestavon
