#include "capture/server_log_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "capture/hex_digits.h"
#include "capture/kiss_bytes.h"
#include "capture/read_ahead.h"
#include "capture/regular_file.h"
#include "decode/frame_decoder.h"

namespace kestavon {
namespace {

using kiss::kRxStampLength;
constexpr long long kHexStart = 20;  // characters before the hexadecimal text

}  // namespace

void LogLineDecoder::Add(const char* from, const char* to) {
  if (length_ < kHexStart && from < to) {
    const long long take = std::min<long long>(kHexStart - length_, to - from);
    const long long stamp = std::clamp<long long>(static_cast<long long>(kRxStampLength) - length_, 0, take);
    std::memcpy(stamp_.data() + length_, from, static_cast<size_t>(stamp));
    length_ += take;
    from += take;
  }
  if (from < to) AddHex(from, to);
}

void LogLineDecoder::AddHex(const char* from, const char* to) {
  if (lone_ >= 0) {
    Group(static_cast<char>(lone_), *from++);
    lone_ = -1;
  }
  for (; to - from >= 2; from += 2) Group(from[0], from[1]);
  if (from < to) lone_ = static_cast<uint8_t>(*from);
}

// The escaping is undone group by group at byte boundaries: only capital
// "DBDC" and "DBDD" pairs match, and what a replacement wrote is not looked
// at again. A "DB" is held back until the group after it shows what it is.
void LogLineDecoder::Group(char first, char second) {
  if (pendingEscape_) {
    pendingEscape_ = false;
    if (first == 'D' && second == 'C') return Emit(kiss::kFend);
    if (first == 'D' && second == 'D') return Emit(kiss::kFesc);
    Emit(kiss::kFesc);  // a "DB" before any other group stays
  }
  if (first == 'D' && second == 'B') {
    pendingEscape_ = true;
    return;
  }
  Emit(HexGroupValue(first, second, true));
}

FrameUse LogLineDecoder::Decode(LoadContext& ctx) {
  TelemetryState& s = ctx.state;
  s.RxStamp.assign(stamp_.data(), static_cast<size_t>(std::min<long long>(length_, kRxStampLength)));
  if (pendingEscape_) Emit(kiss::kFesc);  // a "DB" as the last whole group

  // FrameLen = 1 + L/2 for L characters after unescaping, an exact half going
  // to the even neighbour. With odd L the final one-character group makes m =
  // groups + 1; FrameLen is m when m is even (the lone character is not part
  // of the frame) and m + 1 when it is odd (it is, as a one-digit byte).
  long long frameLen = 1 + groups_;
  long long lastStored = groups_ + 1;
  if (lone_ >= 0) {
    const long long m = groups_ + 1;
    if (m % 2 == 0) {
      frameLen = m;
    } else {
      frameLen = m + 1;
      lastStored = m + 1;
      if (lastStored <= kFrameBufSize) frame_[static_cast<size_t>(lastStored)] = HexGroupValue(static_cast<char>(lone_), '\0', false);
    }
  }
  // Group k went to position k + 1; positions the line did not reach keep
  // what earlier frames left there.
  lastStored = std::min<long long>(lastStored, kFrameBufSize);
  if (lastStored >= 2) {
    std::copy(frame_.begin() + 2, frame_.begin() + lastStored + 1, s.FrameBuf.begin() + 2);
  }
  s.FrameLen = static_cast<int16_t>(std::min<long long>(frameLen, INT16_MAX));
  // A new line; the arrays keep old bytes, which only positions that a line
  // writes are ever taken from.
  length_ = 0;
  groups_ = 0;
  lone_ = -1;
  pendingEscape_ = false;
  return HandToDecoder(ctx);
}

bool ServerLogStreamReader::Feed(const char* data, size_t size) {
  if (counts_.cancelled) return false;
  const char* p = data;
  const char* const end = data + size;
  while (p < end) {
    const char* feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (feed == nullptr) {  // the line goes on in the next piece, if there is one
      line_.Add(p, end);
      lineOpen_ = true;
      break;
    }
    line_.Add(p, feed);
    lineOpen_ = false;
    ctx_.window.ShowLineCounter(lines_);
    if (!ctx_.window.ProcessPendingEvents()) {
      counts_.cancelled = true;
      return false;
    }
    const FrameUse use = line_.Decode(ctx_);
    CountDecoded(counts_, ctx_.state.FrameLen, use);
    ++lines_;
    p = feed + 1;
  }
  return true;
}

FrameUse DecodeServerLogLine(std::string_view line, LoadContext& ctx) {
  LogLineDecoder decoder;
  decoder.Add(line.data(), line.data() + line.size());
  return decoder.Decode(ctx);
}

FileSummary ReadServerLogText(std::string_view text, LoadContext& ctx) {
  ServerLogStreamReader reader(ctx);
  reader.Feed(text.data(), text.size());
  FileSummary summary = reader.Counts();
  summary.lastLineNotEnded = reader.LineOpen() && !summary.cancelled;
  return summary;
}

FileSummary ReadServerLog(const std::string& path, LoadContext& ctx) {
  ctx.window.SetBusyPointer(true);
  ctx.window.ShowStatus(path);
  RegularFile file;
  if (const std::error_code error = file.Open(path)) {
    FileSummary unread;
    unread.path = path;
    unread.kind = CaptureKind::ServerLog;
    unread.read = false;
    unread.error = error;
    return unread;
  }
  ServerLogStreamReader reader(ctx);
  ReadAhead blocks(file);
  bool cancelled = false;
  for (ReadAhead::Block block = blocks.Next(); !block.empty(); block = blocks.Next()) {
    const long long linesBefore = reader.Lines();
    if (!reader.Feed(reinterpret_cast<const char*>(block.bytes.data()), block.bytes.size())) break;
    // A line longer than a whole block: the window still gets its passes.
    if (reader.Lines() == linesBefore && block.bytes.size() == kReadBlockSize &&
        !ctx.window.ProcessPendingEvents()) {
      cancelled = true;
      break;
    }
  }
  FileSummary summary = reader.Counts();
  summary.path = path;
  summary.cancelled = summary.cancelled || cancelled;
  summary.lastLineNotEnded = reader.LineOpen() && !summary.cancelled && !file.ReadError();
  if (file.ReadError()) {
    summary.read = false;
    summary.failedPartWay = true;
    summary.error = file.ReadError();
  }
  return summary;
}

}  // namespace kestavon
