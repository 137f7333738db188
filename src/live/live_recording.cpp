#include "live/live_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "capture/kiss_bytes.h"
#include "capture/kiss_reader.h"
#include "decode/frame_decoder.h"

namespace kestavon {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

class NotRegularFileCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "recording"; }
  std::string message(int) const override { return "not a regular file"; }
};

std::error_code NotRegularFile() {
  static const NotRegularFileCategory category;
  return {1, category};
}

// Whether a capture reader that reached the end of this file would take the
// next FEND as the opening of a frame. Reads the file as the capture reader
// does, so its framing rules (skipped stray bytes, shared FENDs) count too.
bool EndsBetweenFrames(int fd) {
  TelemetryState scratch;
  const RegionalForms forms = RegionalForms::FromEnvironment();
  FrameDecoder decoder(scratch, forms);
  KissStreamReader reader(decoder);
  std::vector<uint8_t> block(256 * 1024);
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, block.data(), block.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reader.Feed(std::span<const uint8_t>(block.data(), static_cast<size_t>(got)));
    offset += got;
  }
  return reader.BetweenFrames();
}

}  // namespace

std::unique_ptr<LiveRecording> LiveRecording::Open(const std::string& path, std::error_code& error) {
  // O_NONBLOCK so that a FIFO cannot block the open; a regular file ignores it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    error = LastError();
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory) : NotRegularFile();
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, O_APPEND);
  std::unique_ptr<LiveRecording> recording(new LiveRecording(fd, path));
  if (info.st_size > 0 && !EndsBetweenFrames(fd)) {
    const uint8_t fend[] = {kiss::kFend};
    if (!recording->Append(fend)) {
      error = recording->error();
      return nullptr;
    }
  }
  error.clear();
  return recording;
}

LiveRecording::~LiveRecording() {
  Sync();
  ::close(fd_);
}

bool LiveRecording::Append(std::span<const uint8_t> bytes) {
  if (error_) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error_ = wrote < 0 ? LastError() : std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  unsynced_ = true;
  return true;
}

bool LiveRecording::Sync() {
  if (error_) return false;
  if (!unsynced_) return true;
  if (::fdatasync(fd_) != 0) {
    error_ = LastError();
    return false;
  }
  unsynced_ = false;
  return true;
}

}  // namespace kestavon
