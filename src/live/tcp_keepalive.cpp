/*
 * Applies the keep-alive times to a socket by setting each option in table order with setsockopt,
 * stopping at the first one the system rejects and returning its errno as a generic error code.
 */
#include "live/tcp_keepalive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace kestavon {

std::error_code TurnOnKeepAlive(int fd, const KeepAliveTimes& times) {
  const struct {
    int level;
    int name;
    int value;
  } options[] = {
      {SOL_SOCKET, SO_KEEPALIVE, 1},
      {IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(times.idle.count())},
      {IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(times.interval.count())},
      {IPPROTO_TCP, TCP_KEEPCNT, times.probes},
      {IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(times.UserTimeout().count())},
  };
  for (const auto& option : options) {
    if (::setsockopt(fd, option.level, option.name, &option.value, sizeof option.value) != 0) {
      // Options before the failing one stay set; those after it are never tried.
      return {errno, std::generic_category()};
    }
  }
  return {};
}

}  // namespace kestavon
