// Opening files by names of any length. The system refuses a name longer
// than PATH_MAX, which a file in a deep folder has once it is written out in
// full; such a name is walked a part at a time from an opened folder, each
// part resolved by the kernel (links, "..") as the whole name would be.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace kestavon {

// A descriptor that closes itself.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

// The folder `path` names, opened as a place to work from (O_PATH); -1 with
// errno set when it cannot be reached.
Descriptor OpenFolder(const std::string& path);

// open(2), fstatat(2) and readlink(2) for a path of any length.
int OpenLongPath(const std::string& path, int flags, mode_t mode = 0);
int StatLongPath(const std::string& path, struct stat& st, bool followLinks);
// The text of the symbolic link at `path`; empty with errno set when it
// is none or cannot be read.
std::string ReadLinkLongPath(const std::string& path);

}  // namespace kestavon
