// Opening and reading an input file. Only regular files are read: a FIFO
// without a writer would block the open for good, and a device such as
// /dev/zero never ends. The open itself never waits (O_NONBLOCK), and
// anything that is not a regular file is refused before a byte is read.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <type_traits>

namespace kestavon {

// The block in which both readers take their files.
inline constexpr size_t kReadBlockSize = 128 * 1024;

// Reasons of our own why an input file cannot be read.
enum class InputError {
  NotRegularFile = 1,  // "not a regular file": a folder, FIFO, device or socket
};

const std::error_category& InputErrorCategory();
std::error_code make_error_code(InputError error);

// The system's read(2): bytes read, or -1 with errno set.
using ReadCall = long (*)(int fd, void* buffer, size_t size);
// Puts in the read call of every file opened from now on and returns the one
// before; tests put in one that fails part-way, as a bad block does.
ReadCall ReplaceReadCall(ReadCall call);

// One input file, open for reading from its start.
class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Opens `path` for reading; an error when it cannot be opened or is not a
  // regular file (then nothing is open).
  std::error_code Open(const std::string& path);

  // Reads the next bytes into buffer[0..size): how many, 0 at the end of the
  // file. A read error ends the file as well and is kept in ReadError().
  size_t Read(void* buffer, size_t size);
  // Reads up to `size` bytes at `offset`, for readers that take a file from
  // its end; the file's position does not move. Errors as for Read.
  size_t ReadAt(long long offset, void* buffer, size_t size);
  const std::error_code& ReadError() const { return readError_; }
  // The size the file had when it was opened.
  long long Size() const { return size_; }

 private:
  int fd_ = -1;
  long long size_ = 0;
  ReadCall read_ = nullptr;
  std::error_code readError_;
};

}  // namespace kestavon

template <>
struct std::is_error_code_enum<kestavon::InputError> : std::true_type {};
