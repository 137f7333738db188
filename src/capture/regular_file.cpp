/*
 * Opens a path of any length as a regular file and reads it, remembering the first read error.
 * Open rejects anything that is not a regular file, using its own error category. It also clears
 * O_NONBLOCK and hints sequential access. After an error, Read and ReadAt return 0. Read goes
 * through a replaceable function pointer, which each Open takes as it stands, so a call swapped in
 * later applies from the next Open on.
 */
#include "capture/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "capture/long_path.h"

namespace kestavon {
namespace {

class InputErrorCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "kestavon.input"; }
  std::string message(int value) const override {
    switch (static_cast<InputError>(value)) {
      case InputError::NotRegularFile: return "not a regular file";
    }
    return "unknown input error";
  }
};

long SystemRead(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

std::atomic<ReadCall> readCall{SystemRead};

}  // namespace

// A null call puts the system read back; the previous call is returned.
ReadCall ReplaceReadCall(ReadCall call) { return readCall.exchange(call ? call : SystemRead); }

const std::error_category& InputErrorCategory() {
  static const InputErrorCategoryImpl category;
  return category;
}

std::error_code make_error_code(InputError error) { return {static_cast<int>(error), InputErrorCategory()}; }

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::error_code RegularFile::Open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  readError_.clear();
  // With O_NONBLOCK, opening a FIFO returns at once instead of waiting for a writer; the type
  // check below then refuses it.
  const int fd = OpenLongPath(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {errno, std::generic_category()};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const std::error_code error(errno, std::generic_category());
    ::close(fd);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return InputError::NotRegularFile;
  }
  // A regular file ignores O_NONBLOCK; clear it anyway so that reads are
  // plain blocking reads whatever the file system does.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  read_ = readCall.load();
  size_ = static_cast<long long>(info.st_size);
  return {};
}

size_t RegularFile::Read(void* buffer, size_t size) {
  // Once an error is recorded, every later read returns 0, just as at end of file; only Open
  // clears it.
  if (fd_ < 0 || readError_) return 0;
  for (;;) {
    const long got = read_(fd_, buffer, size);
    // A short count is returned as it is; 0 means end of file.
    if (got >= 0) return static_cast<size_t>(got);
    // A read interrupted by a signal before any data arrived is retried.
    if (errno == EINTR) continue;
    readError_ = std::error_code(errno, std::generic_category());
    return 0;
  }
}

size_t RegularFile::ReadAt(long long offset, void* buffer, size_t size) {
  if (fd_ < 0 || readError_) return 0;
  for (;;) {
    const long got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    readError_ = std::error_code(errno, std::generic_category());
    return 0;
  }
}

}  // namespace kestavon
