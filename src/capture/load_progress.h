// How far a load has come, told to whoever runs it (the window's progress
// bar and event passes, the command line's output slices), and its answer:
// go on or stop.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace kestavon {

struct LoadProgress {
  int file = 1;  // the file being read, from 1, of `files`
  int files = 1;
  uint64_t bytesDone = 0;  // of the file being read
  uint64_t bytes = 0;      // the file's size when it was opened
  // A server log's next line, from 0, which is decoded after this report;
  // -1 for a KISS capture, before a file's first byte and while a line
  // longer than a whole read block goes on.
  long long line = -1;
};

// Returns whether the load goes on. False stops it before anything more is
// decoded; what was decoded stays. Nothing is thrown through the readers.
using ProgressCallback = std::function<bool(const LoadProgress&)>;

// A reader's side of the callback: the file's place in its batch is set by
// the batch, the bytes and line by the reader.
class ProgressReport {
 public:
  ProgressReport() = default;
  ProgressReport(ProgressCallback callback, int file = 1, int files = 1) : callback_(std::move(callback)) {
    at_.file = file;
    at_.files = files;
  }
  bool Wanted() const { return static_cast<bool>(callback_); }
  void SetSize(uint64_t bytes) { at_.bytes = bytes; }
  bool Report(uint64_t bytesDone, long long line = -1) {
    if (!Wanted()) return true;
    at_.bytesDone = bytesDone;
    at_.line = line;
    return callback_(at_);
  }

 private:
  ProgressCallback callback_;
  LoadProgress at_;
};

}  // namespace kestavon
