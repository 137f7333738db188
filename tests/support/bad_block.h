// A disk with a bad block, for the reader's read-call seam
// (ReplaceReadCall): reads give the file's bytes up to a point, then fail
// with EIO.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

namespace kestavon::test {

// Bytes still readable before the bad block; set it before the read starts.
inline std::atomic<long long> bytesBeforeBadBlock{0};

inline long ReadUpToBadBlock(int fd, void* buffer, size_t size) {
  const long long left = bytesBeforeBadBlock.load();
  if (left <= 0) {
    errno = EIO;
    return -1;
  }
  const long got = ::read(fd, buffer, std::min<size_t>(size, static_cast<size_t>(left)));
  if (got > 0) bytesBeforeBadBlock -= got;
  return got;
}

}  // namespace kestavon::test
