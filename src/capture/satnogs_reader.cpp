/*
 * Reads a SatNOGS frame file in order of receive time. First it compares the first and last frame
 * times found in a head and a tail probe to choose between reading forward and reading backward.
 * Both readers fetch the file block by block and gather lines that cross block edges in a bounded
 * PendingLine. Each line goes to LineTaker, which counts malformed lines and hands frame lines to
 * DecodeSatnogsFrame. Only after the pass is the earliest malformed line's byte offset turned into
 * a line number, by counting line feeds again.
 */
#include "capture/satnogs_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "capture/regular_file.h"
#include "capture/satnogs_line.h"

namespace kestavon {

namespace {

constexpr uint8_t kDataFrameCommand = 0;

// The receive time of the first frame line in `text`, normalised so that two
// of them compare as their instants do ('T' read as the blank).
std::string FirstTime(std::string_view text) {
  std::string why;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (const auto line = ReadSatnogsLine(text.substr(0, end), why)) {
      std::string time(line->rxText);
      // The 'T' is rewritten so that plain string order matches time order: "2021-01-05T22:28:09"
      // would otherwise sort after "2021-01-05 22:28:10", because 'T' is greater than ' '.
      time[10] = ' ';
      return time;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

// The same for the last frame line in `text`.
std::string LastTime(std::string_view text) {
  std::string why;
  while (!text.empty()) {
    // Lines are tried from the end. With "A\nB\n", the empty piece after the final feed fails
    // first, then the text is cut to "A\nB" and "B" is tried.
    const size_t start = text.rfind('\n', text.size() - 1);
    const std::string_view line = start == std::string_view::npos ? text : text.substr(start + 1);
    if (const auto taken = ReadSatnogsLine(line, why)) {
      std::string time(taken->rxText);
      time[10] = ' ';
      return time;
    }
    if (start == std::string_view::npos) break;
    text = text.substr(0, start);
  }
  return {};
}

// Whether the file's first frame line is newer than its last: the form the
// database writes, read backwards to come out oldest first.
bool NewestFirst(RegularFile& file) {
  const long long size = file.Size();
  // For files up to kLongestSatnogsLine bytes, the head and the tail probes are the whole file.
  // Equal times, or a probe without a frame line, lead to reading forward.
  const size_t probe = static_cast<size_t>(std::min<long long>(size, kLongestSatnogsLine));
  std::string head(probe, '\0');
  head.resize(file.ReadAt(0, head.data(), probe));
  std::string tail(probe, '\0');
  tail.resize(file.ReadAt(size - static_cast<long long>(probe), tail.data(), probe));
  const std::string first = FirstTime(head);
  const std::string last = LastTime(tail);
  return !first.empty() && !last.empty() && first > last;
}

class LineTaker {
 public:
  LineTaker(FrameDecoder& decoder, FileSummary& summary) : decoder_(decoder), summary_(summary) {}

  // One line without its line feed; `offset` is where it starts in the file.
  void Take(std::string_view line, long long offset, bool tooLong) {
    // A too-long line is counted even when it is blank, because its bytes were discarded.
    if (!tooLong && (line.empty() || line == "\r")) return;
    std::string why = "line longer than " + std::to_string(kLongestSatnogsLine / 1024) + " KiB";
    std::optional<SatnogsLine> taken;
    if (!tooLong) taken = ReadSatnogsLine(line, why);
    if (!taken) {
      // The offset test keeps the earliest line by position, because reading backward meets later
      // lines first. The post-increment makes the first malformed line always recorded, replacing
      // the -1 start value.
      if (summary_.malformedLines++ == 0 || offset < firstMalformedOffset_) {
        firstMalformedOffset_ = offset;
        firstMalformedWhy_ = why;
      }
      return;
    }
    const FrameUse use = DecodeSatnogsFrame(decoder_, taken->rxText, taken->frame, taken->observer);
    CountDecoded(summary_, decoder_.state.FrameLen, use);
  }

  long long FirstMalformedOffset() const { return firstMalformedOffset_; }
  const std::string& FirstMalformedWhy() const { return firstMalformedWhy_; }

 private:
  FrameDecoder& decoder_;
  FileSummary& summary_;
  long long firstMalformedOffset_ = -1;
  std::string firstMalformedWhy_;
};

// One line being gathered across blocks, bounded in length: once it would
// pass the limit only that it did is kept.
struct PendingLine {
  std::string bytes;
  bool tooLong = false;
  void Add(std::string_view more, bool atFront) {
    if (tooLong) return;
    // Once the total would pass the limit, the bytes are dropped and further Adds do nothing until
    // Clear. For example, 65530 held bytes plus 10 more sets tooLong.
    if (bytes.size() + more.size() > kLongestSatnogsLine) {
      tooLong = true;
      bytes.clear();
      return;
    }
    bytes.insert(atFront ? 0 : bytes.size(), more);
  }
  void Prepend(std::string_view more) { Add(more, true); }
  void Append(std::string_view more) { Add(more, false); }
  void Clear() {
    bytes.clear();
    tooLong = false;
  }
};

using BlockStep = std::function<bool(uint64_t bytesDone)>;

void ReadForward(RegularFile& file, LineTaker& taker, const BlockStep& step, size_t blockSize) {
  std::vector<char> block(blockSize);
  PendingLine pending;
  long long pendingStart = 0;
  long long at = 0;
  for (;;) {
    const size_t got = file.Read(block.data(), block.size());
    if (got == 0) break;
    std::string_view text(block.data(), got);
    size_t start = 0;
    for (size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', start)) {
      const std::string_view piece = text.substr(start, feed - start);
      // With nothing pending, the piece is passed straight from the block without a copy, and it
      // is flagged when it alone passes the limit.
      if (pending.bytes.empty() && !pending.tooLong) {
        taker.Take(piece, at + static_cast<long long>(start), piece.size() > kLongestSatnogsLine);
      } else {
        pending.Append(piece);
        taker.Take(pending.bytes, pendingStart, pending.tooLong);
        pending.Clear();
      }
      start = feed + 1;
    }
    if (start < got) {
      // The start offset is recorded only when the remainder begins a new line, not when it
      // continues a line already pending.
      if (pending.bytes.empty() && !pending.tooLong) pendingStart = at + static_cast<long long>(start);
      pending.Append(text.substr(start));
    }
    at += static_cast<long long>(got);
    if (!step(static_cast<uint64_t>(at))) return;
  }
  // After a read error, the gathered tail is neither decoded nor counted. When the file ends with
  // a line feed, the pending line is empty and Take skips it.
  if (!file.ReadError()) taker.Take(pending.bytes, pendingStart, pending.tooLong);  // a last line without its line feed
}

void ReadBackward(RegularFile& file, LineTaker& taker, const BlockStep& step, size_t blockSize) {
  std::vector<char> block(blockSize);
  PendingLine pending;  // the start of the line that runs on after the block
  long long end = file.Size();
  uint64_t done = 0;
  while (end > 0) {
    const long long start = std::max<long long>(0, end - static_cast<long long>(block.size()));
    const size_t want = static_cast<size_t>(end - start);
    const size_t got = file.ReadAt(start, block.data(), want);
    // A short read stops the pass; ReadSatnogsFileInBlocks then finds any error in
    // file.ReadError().
    if (got != want) return;  // a read error (kept in the file) or a file cut meanwhile
    std::string_view text(block.data(), got);
    size_t lineEnd = got;
    for (size_t feed = text.rfind('\n', got - 1); feed != std::string_view::npos;
         feed = feed == 0 ? std::string_view::npos : text.rfind('\n', feed - 1)) {
      const std::string_view piece = text.substr(feed + 1, lineEnd - feed - 1);
      pending.Prepend(piece);
      // The line starts just after its feed. With block size 4, "ab\ncd\n" is read as "\ncd\n"
      // from offset 2 and then "ab": an empty line at 6 (skipped), "cd" at 3, and finally "ab" at
      // 0.
      taker.Take(pending.bytes, start + static_cast<long long>(feed) + 1, pending.tooLong);
      pending.Clear();
      lineEnd = feed;
    }
    pending.Prepend(text.substr(0, lineEnd));
    done += got;
    end = start;
    if (!step(done)) return;
  }
  // When the pass reaches offset 0, what is left pending is the file's first line.
  taker.Take(pending.bytes, 0, pending.tooLong);
}

// The number, from 1, of the line that starts at `offset`.
long long LineNumberAt(RegularFile& file, long long offset) {
  std::vector<char> block(kReadBlockSize);
  long long line = 1;
  for (long long at = 0; at < offset;) {
    const size_t want = static_cast<size_t>(std::min<long long>(offset - at, static_cast<long long>(block.size())));
    const size_t got = file.ReadAt(at, block.data(), want);
    if (got == 0) break;
    line += std::count(block.data(), block.data() + got, '\n');
    at += static_cast<long long>(got);
  }
  return line;
}

}  // namespace

FrameUse DecodeSatnogsFrame(FrameDecoder& decoder, std::string_view rxText, std::span<const uint8_t> frame,
                            std::string_view observer) {
  TelemetryState& s = decoder.state;
  s.RxStamp.assign(rxText);
  const size_t room = static_cast<size_t>(kFrameBufSize - 1);
  // At most kFrameBufSize - 1 bytes are copied from index 2, so the highest index written is
  // kFrameBufSize.
  const size_t length = std::min(frame.size(), room);
  s.FrameBuf[1] = kDataFrameCommand;
  std::copy_n(frame.begin(), length, s.FrameBuf.begin() + 2);
  // FrameLen counts the command byte plus the whole frame, including bytes too many to copy,
  // capped at INT16_MAX. For example, a 10-byte frame fills FrameBuf[2..11] and gives FrameLen 11.
  s.FrameLen = static_cast<int16_t>(std::min<size_t>(1 + frame.size(), INT16_MAX));
  decoder.frameStation = observer;
  const FrameUse use = decoder.TakeFrame();
  // The station is set only while TakeFrame runs, so only this frame is seen with `observer`.
  decoder.frameStation = {};
  return use;
}

FileSummary ReadSatnogsFile(const std::string& path, FrameDecoder& decoder, ProgressReport progress) {
  return ReadSatnogsFileInBlocks(path, decoder, std::move(progress), kReadBlockSize);
}

FileSummary ReadSatnogsFileInBlocks(const std::string& path, FrameDecoder& decoder, ProgressReport progress,
                                    size_t blockSize) {
  // The minimum of 1 makes every Read and ReadAt ask for at least one byte.
  blockSize = std::max<size_t>(blockSize, 1);
  FileSummary summary;
  summary.path = path;
  summary.kind = CaptureKind::Satnogs;
  RegularFile file;
  if (const std::error_code error = file.Open(path)) {
    summary.read = false;
    summary.error = error;
    return summary;
  }
  progress.SetSize(static_cast<uint64_t>(file.Size()));
  LineTaker taker(decoder, summary);
  // A refused report marks the summary cancelled and stops the reader without taking its last
  // pending line.
  const BlockStep step = [&](uint64_t done) {
    if (progress.Report(done)) return true;
    summary.cancelled = true;
    return false;
  };
  if (NewestFirst(file)) {
    ReadBackward(file, taker, step, blockSize);
  } else {
    ReadForward(file, taker, step, blockSize);
  }
  // Frames decoded before the failure stay decoded; the summary only says the read stopped
  // part-way.
  if (file.ReadError()) {
    summary.read = false;
    summary.failedPartWay = true;
    summary.error = file.ReadError();
    return summary;
  }
  if (summary.malformedLines > 0) {
    summary.firstMalformedLine =
        "line " + std::to_string(LineNumberAt(file, taker.FirstMalformedOffset())) + ": " + taker.FirstMalformedWhy();
  }
  return summary;
}

}  // namespace kestavon
