// Server log files (.log): one frame per line, lines ended by a line feed only
// (a carriage return stays part of its line; text after the last line feed is
// not a line). Layout by character position:
//   1..19  receive time, copied into RxStamp
//   20     separator, never looked at
//   21..   the frame without its KISS command byte as hexadecimal text, KISS
//          escaping still in place as the byte groups "DBDC" and "DBDD"
// Every line goes to DecodeFrame; FrameBuf(1) is left as it was.
//
// The file is read in blocks, and a line is taken apart as its characters
// arrive, so memory does not grow with the file or with the length of a line.
// The results are those of reading the whole file and cutting it at its line
// feeds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/file_summary.h"
#include "capture/load_progress.h"
#include "decode/frame_decoder.h"

namespace kestavon {

// Reads one log. Never fails to the batch: a file that cannot be opened or
// read, or that is not a regular file, gives no more lines, and its summary
// says why (`read` false, `error`); lines before a read error stay decoded.
// Text after the last line feed is no line; the summary says when there was
// some (`lastLineNotEnded`).
// Reports its progress before each line, with the line's index (from 0); a
// line longer than a whole block gets a report for every block as well. When
// the answer is to stop, the line it came before is not decoded and the
// summary reports `cancelled`.
FileSummary ReadServerLog(const std::string& path, FrameDecoder& decoder, ProgressReport progress = {});

// One line, given in pieces of any size: the receive time, then the
// hexadecimal text unescaped group by group as it comes. Nothing of the shared
// state changes until Decode, so a last line without its line feed leaves no
// trace.
class LogLineDecoder {
 public:
  void Add(const char* from, const char* to);
  // Sets RxStamp, FrameBuf and FrameLen from the line so far, decodes the
  // frame and starts a new line.
  FrameUse Decode(FrameDecoder& decoder);

 private:
  void AddHex(const char* from, const char* to);
  void Group(char first, char second);
  void Emit(uint8_t byte) {
    ++groups_;
    if (groups_ + 1 <= kFrameBufSize) frame_[static_cast<size_t>(groups_ + 1)] = byte;
  }

  long long length_ = 0;  // characters of the line so far, counted up to 21
  long long groups_ = 0;  // whole byte groups after unescaping
  int lone_ = -1;         // a first digit waiting for its second, or -1
  bool pendingEscape_ = false;  // a group "DB" waiting for the group after it
  std::array<char, 19> stamp_{};
  std::array<uint8_t, kFrameBufSize + 1> frame_{};  // FrameBuf positions 2..512
};

// The lines of a log in pieces of any size; ReadServerLog feeds it the file's
// blocks. Reports each line's index before decoding it, when asked to.
class ServerLogStreamReader {
 public:
  explicit ServerLogStreamReader(FrameDecoder& decoder, ProgressReport* progress = nullptr)
      : decoder_(decoder), progress_(progress) {
    counts_.kind = CaptureKind::ServerLog;
  }
  // False once a progress report stopped the load; nothing more is decoded
  // then.
  bool Feed(std::string_view text);
  // Lines decoded so far, by kind, and what the lists could not take.
  const FileSummary& Counts() const { return counts_; }
  long long Lines() const { return lines_; }
  // True when bytes after the last line feed wait for one.
  bool LineOpen() const { return lineOpen_; }

 private:
  FrameDecoder& decoder_;
  ProgressReport* progress_;
  uint64_t fed_ = 0;  // bytes before the current piece
  LogLineDecoder line_;
  long long lines_ = 0;
  bool lineOpen_ = false;
  FileSummary counts_;
};

// The lines of a log already in memory, in one piece (what ReadServerLog does
// with the file): their counts.
FileSummary ReadServerLogText(std::string_view text, FrameDecoder& decoder, ProgressReport progress = {});

// One line without its line feed: sets RxStamp, FrameBuf and FrameLen and
// decodes the frame.
FrameUse DecodeServerLogLine(std::string_view line, FrameDecoder& decoder);

}  // namespace kestavon
