// The capture a live session writes as frames arrive. It is only ever
// appended to (O_APPEND): an existing capture grows, nothing in it is
// rewritten, so a recording can be continued after a crash or a second run.
// Each frame goes to the file in one write; Sync() pushes it to the disk and
// the session calls it at least once a second, so a crash loses at most the
// last second and what is on disk is still a readable capture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>

namespace kestavon {

class LiveRecording {
 public:
  // Opens `path` for appending, creating it (mode 0644 before umask) when it
  // does not exist. Anything but a regular file is refused ("not a regular
  // file"), checked without blocking, so a FIFO with no reader cannot hang
  // the program. When the file already ends in the middle of a frame (a run
  // that was killed mid-write), one FEND is written first so that the next
  // timestamp frame is read as such. Returns null and sets `error` on failure.
  static std::unique_ptr<LiveRecording> Open(const std::string& path, std::error_code& error);

  ~LiveRecording();
  LiveRecording(const LiveRecording&) = delete;
  LiveRecording& operator=(const LiveRecording&) = delete;

  // Appends `bytes` with one write (a short write is completed, so the file
  // never holds a piece of a frame unless the disk is full). False on failure;
  // error() tells why and later appends do nothing.
  bool Append(std::span<const uint8_t> bytes);
  // Flushes appended data to the disk (fdatasync) when any is pending.
  bool Sync();

  bool failed() const { return static_cast<bool>(error_); }
  std::error_code error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  LiveRecording(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::string path_;
  bool unsynced_ = false;
  std::error_code error_;
};

}  // namespace kestavon
