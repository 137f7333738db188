// How the TNC connection notices a far end that vanished without closing it
// (a dropped Wi-Fi link, a host that lost power). A TNC is silent for hours
// between passes, so silence alone proves nothing; TCP keep-alive probes do:
// after `idle` without traffic the system sends a probe every `interval`, and
// when `probes` of them go unanswered the connection fails with "Connection
// timed out" like any lost connection, and the usual reconnection follows.
// The user timeout bounds the same wait for data the far end never
// acknowledges. With the defaults a dead link is found within a minute.
#pragma once

#include <chrono>
#include <system_error>

namespace kestavon {

struct KeepAliveTimes {
  std::chrono::seconds idle{30};
  std::chrono::seconds interval{10};
  int probes = 3;

  // idle + interval × probes: the probes decide, the user timeout only
  // backs them up.
  std::chrono::milliseconds UserTimeout() const { return idle + interval * probes; }
};

// Sets SO_KEEPALIVE, TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT and
// TCP_USER_TIMEOUT on the connected TCP socket `fd`; the first failure, if
// any.
std::error_code TurnOnKeepAlive(int fd, const KeepAliveTimes& times);

}  // namespace kestavon
