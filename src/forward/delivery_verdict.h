// What a server's answer to one forwarded frame means for the outbox, and
// when a frame that must wait is tried again.
//
//   any 2xx                   delivered: never sent again
//   4xx but 408 and 429       refused: kept with the status and the start of
//                             the reply, never retried by itself (the user
//                             fixes the cause and asks for it)
//   408, 429, 5xx, 1xx/3xx,   waits: tried again after a back-off that
//   no reply (timeout,        doubles from 5 s up to 30 min, with jitter so
//   refused or closed         that many stations do not come back at once;
//   connection)               a Retry-After the server gave is honoured
// A server whose certificate does not check out is a refusal too (the sender
// says so; it never skips the check), since trying again cannot mend it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestavon::forward {

enum class Verdict { Delivered, Refused, Waits };

// `httpStatus` 0 stands for no reply at all.
Verdict VerdictOf(int httpStatus);

// What the outbox keeps of a refusal: the status and the reply's first 200
// characters (UTF-8 kept whole, control characters as blanks).
std::string RefusalText(int httpStatus, std::string_view reply);

// The wait before try number `failures` + 1 after `failures` failed tries
// (from 1): 5 s, 10 s, 20 s … capped at 30 min, each stretched by `jitter`
// in [0, 1) by up to a quarter (kept below the cap).
std::chrono::milliseconds BackOff(int failures, double jitter);

// A Retry-After header's wait: delay-seconds, or an HTTP date measured from
// `nowUtcSeconds`; nothing when it reads as neither. Capped at 30 min, so a
// server cannot park a station's outbox for days.
std::optional<std::chrono::milliseconds> RetryAfter(std::string_view header, int64_t nowUtcSeconds);

inline constexpr std::chrono::milliseconds kFirstBackOff{5'000};
inline constexpr std::chrono::milliseconds kLongestBackOff{30 * 60'000};

}  // namespace kestavon::forward
