#include "capture/long_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "capture/path_parts.h"

namespace kestavon {
namespace {

// Paths shorter than this go to the system whole; longer ones in parts of
// at most this length.
constexpr size_t kPart = PATH_MAX / 2;

// Keeps errno across a close, so the caller sees why the open failed.
void CloseKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

}  // namespace

void Descriptor::Reset() {
  if (fd_ >= 0) CloseKeepingErrno(fd_);
  fd_ = -1;
}

Descriptor OpenFolder(const std::string& path) {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  if (path.size() < kPart) return Descriptor(::open(path.empty() ? "." : path.c_str(), kFlags));
  size_t at = 0;
  Descriptor folder(::open(path.front() == '/' ? "/" : ".", kFlags));
  while (folder.ok() && at < path.size()) {
    while (at < path.size() && path[at] == '/') ++at;
    if (at == path.size()) break;
    // As many whole components as fit into one part.
    size_t end = at + kPart;
    if (end >= path.size()) {
      end = path.size();
    } else {
      const size_t slash = path.rfind('/', end);
      if (slash == std::string::npos || slash <= at) {
        errno = ENAMETOOLONG;  // one component longer than any name can be
        return {};
      }
      end = slash;
    }
    const std::string part = path.substr(at, end - at);
    folder = Descriptor(::openat(folder.get(), part.c_str(), kFlags));
    at = end;
  }
  return folder;
}

int OpenLongPath(const std::string& path, int flags, mode_t mode) {
  if (path.size() < kPart) return ::open(path.c_str(), flags, mode);
  const Descriptor folder = OpenFolder(FolderPart(path));
  if (!folder.ok()) return -1;
  return ::openat(folder.get(), LastComponent(path).c_str(), flags, mode);
}

int StatLongPath(const std::string& path, struct stat& st, bool followLinks) {
  const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  if (path.size() < kPart) return ::fstatat(AT_FDCWD, path.c_str(), &st, flags);
  const Descriptor folder = OpenFolder(FolderPart(path));
  if (!folder.ok()) return -1;
  return ::fstatat(folder.get(), LastComponent(path).c_str(), &st, flags);
}

std::string ReadLinkLongPath(const std::string& path) {
  Descriptor folder;
  std::string name = path;
  if (path.size() >= kPart) {
    folder = OpenFolder(FolderPart(path));
    if (!folder.ok()) return {};
    name = LastComponent(path);
  }
  std::string target(PATH_MAX, '\0');
  const ssize_t length =
      ::readlinkat(folder.ok() ? folder.get() : AT_FDCWD, name.c_str(), target.data(), target.size());
  if (length <= 0) return {};
  if (static_cast<size_t>(length) >= target.size()) {
    errno = ENAMETOOLONG;
    return {};
  }
  target.resize(static_cast<size_t>(length));
  return target;
}

}  // namespace kestavon
