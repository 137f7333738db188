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

FrameUse LogLineDecoder::Decode(FrameDecoder& decoder) {
  TelemetryState& s = decoder.state;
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
  return decoder.TakeFrame();
}

bool ServerLogStreamReader::Feed(std::string_view text) {
  if (counts_.cancelled) return false;
  const char* const data = text.data();
  const char* p = data;
  const char* const end = data + text.size();
  while (p < end) {
    const char* feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (feed == nullptr) {  // the line goes on in the next piece, if there is one
      line_.Add(p, end);
      lineOpen_ = true;
      break;
    }
    line_.Add(p, feed);
    lineOpen_ = false;
    if (progress_ != nullptr && !progress_->Report(fed_ + static_cast<uint64_t>(feed + 1 - data), lines_)) {
      counts_.cancelled = true;
      return false;
    }
    const FrameUse use = line_.Decode(decoder_);
    CountDecoded(counts_, decoder_.state.FrameLen, use);
    ++lines_;
    p = feed + 1;
  }
  fed_ += text.size();
  return true;
}

FrameUse DecodeServerLogLine(std::string_view line, FrameDecoder& decoder) {
  LogLineDecoder lineDecoder;
  lineDecoder.Add(line.data(), line.data() + line.size());
  return lineDecoder.Decode(decoder);
}

FileSummary ReadServerLogText(std::string_view text, FrameDecoder& decoder, ProgressReport progress) {
  progress.SetSize(text.size());
  ServerLogStreamReader reader(decoder, progress.Wanted() ? &progress : nullptr);
  reader.Feed(text);
  FileSummary summary = reader.Counts();
  summary.lastLineNotEnded = reader.LineOpen() && !summary.cancelled;
  return summary;
}

FileSummary ReadServerLog(const std::string& path, FrameDecoder& decoder, ProgressReport progress) {
  RegularFile file;
  if (const std::error_code error = file.Open(path)) return UnopenedFile(path, CaptureKind::ServerLog, error);
  progress.SetSize(static_cast<uint64_t>(file.Size()));
  ServerLogStreamReader reader(decoder, progress.Wanted() ? &progress : nullptr);
  ReadAhead blocks(file);
  uint64_t done = 0;
  bool cancelled = false;
  for (ReadAhead::Block block = blocks.Next(); !block.empty(); block = blocks.Next()) {
    const long long linesBefore = reader.Lines();
    if (!reader.Feed(std::string_view(reinterpret_cast<const char*>(block.bytes.data()), block.bytes.size()))) break;
    done += block.bytes.size();
    // A line longer than a whole block: progress is still reported.
    if (reader.Lines() == linesBefore && block.bytes.size() == kReadBlockSize && !progress.Report(done)) {
      cancelled = true;
      break;
    }
  }
  FileSummary summary = ReadFileSummary(reader.Counts(), path, cancelled, file.ReadError());
  summary.lastLineNotEnded = reader.LineOpen() && !summary.cancelled && !file.ReadError();
  return summary;
}

}  // namespace kestavon
