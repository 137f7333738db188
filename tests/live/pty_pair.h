// A pseudo-terminal pair made in the test's own process, standing in for a
// serial TNC: the program opens the device end by its path (or by a link
// that names it, as the system's /dev/serial/by-id links do) and the test
// writes KISS bytes into the far end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace kestavon::test {

class PtyPair {
 public:
  PtyPair() {
    int device = -1;
    char name[256] = {};
    if (::openpty(&far_, &device, name, nullptr, nullptr) != 0) return;
    // Raw on both ends, so nothing is echoed or taken as a line before the
    // program sets the device end itself.
    termios tio{};
    ::tcgetattr(device, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(device, TCSANOW, &tio);
    // Kept open while the pair lives: the far end's bytes wait for the
    // program even while it has the device closed.
    device_ = device;
    path_ = name;
    ::fcntl(far_, F_SETFL, ::fcntl(far_, F_GETFL) | O_NONBLOCK);
    // A program the test starts must not hold the far end open: closing it
    // here would then not be the end of the TNC.
    ::fcntl(far_, F_SETFD, FD_CLOEXEC);
    ::fcntl(device_, F_SETFD, FD_CLOEXEC);
  }
  ~PtyPair() { Close(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return far_ >= 0; }
  const std::string& path() const { return path_; }
  int deviceEnd() const { return device_; }

  // Writes all of `bytes` into the far end, running the event loop while
  // the device's buffer is full; false when the far end fails.
  bool Write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::write(far_, bytes.data() + done, bytes.size() - done);
      if (wrote > 0) {
        done += static_cast<size_t>(wrote);
        continue;
      }
      if (wrote < 0 && errno != EAGAIN && errno != EINTR) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      pollfd waiting{far_, POLLOUT, 0};
      ::poll(&waiting, 1, 5);
    }
    return true;
  }

  // The far end goes away, as when a software modem ends or a TNC is
  // unplugged.
  void Close() {
    if (device_ >= 0) ::close(device_);
    if (far_ >= 0) ::close(far_);
    device_ = far_ = -1;
  }

 private:
  int far_ = -1;
  int device_ = -1;
  std::string path_;
};

}  // namespace kestavon::test
