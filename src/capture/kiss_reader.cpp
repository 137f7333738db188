#include "capture/kiss_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "capture/kiss_bytes.h"
#include "capture/regular_file.h"
#include "decode/frame_decoder.h"

namespace kestavon {
namespace {

using kiss::kFend;
using kiss::kFesc;
using kiss::kTfend;
using kiss::kTfesc;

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
        // Runs of plain bytes up to the next FEND or FESC are copied in one
        // go; the byte-by-byte steps below see only those two.
        const void* fend = std::memchr(p, kFend, static_cast<size_t>(end - p));
        const uint8_t* const limit = fend != nullptr ? static_cast<const uint8_t*>(fend) : end;
        while (p < end) {
          if (!pendingEscape_) {
            const void* fesc = std::memchr(p, kFesc, static_cast<size_t>(limit - p));
            const uint8_t* const stop = fesc != nullptr ? static_cast<const uint8_t*>(fesc) : limit;
            EmitRun(p, stop);
            p = stop;
            if (p == end) break;
          }
          const uint8_t byte = *p++;
          if (byte == kFend) {
            EndFrame();
            state_ = State::WaitLead;
            break;
          }
          if (pendingEscape_) {
            pendingEscape_ = false;
            if (byte == kTfend) {
              Emit(kFend);
              continue;
            }
            if (byte == kTfesc) {
              Emit(kFesc);
              continue;
            }
            Emit(kFesc);  // a lone FESC stays; this byte is looked at afresh
          }
          if (byte == kFesc) {
            pendingEscape_ = true;
          } else {
            Emit(byte);
          }
        }
        break;
      }
    }
  }
}

void KissStreamReader::EmitRun(const uint8_t* from, const uint8_t* to) {
  const long long count = to - from;
  if (frameLength_ < kFrameBufSize) {
    const long long room = kFrameBufSize - frameLength_;
    std::copy_n(from, std::min(count, room), ctx_.state.FrameBuf.begin() + frameLength_ + 1);
  }
  frameLength_ += count;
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
    s.RxStamp.assign(s.FrameBuf.begin() + 2, s.FrameBuf.begin() + 2 + kiss::kRxStampLength);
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
  std::vector<uint8_t> block(kReadBlockSize);
  size_t sinceEventPass = 0;
  bool cancelled = false;
  // A read error ends the capture like its end would.
  while (const size_t got = file.Read(block.data(), block.size())) {
    reader.Feed(block.data(), got);
    sinceEventPass += got;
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
