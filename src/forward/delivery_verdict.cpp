/*
 * Turns a SiDS server's HTTP answer into an outbox verdict, a refusal text to keep, and the wait
 * before the next try. BackOff doubles from kFirstBackOff, and RetryAfter reads the server's
 * header. The forwarder takes the longer of the two for a frame that waits, and both stay within
 * kLongestBackOff.
 */
#include "forward/delivery_verdict.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "axis/civil_time.h"

namespace kestavon::forward {

Verdict VerdictOf(int httpStatus) {
  if (httpStatus >= 200 && httpStatus <= 299) return Verdict::Delivered;
  // 408 and 429 say "not now" rather than "not this": the frame is fine.
  if (httpStatus == 408 || httpStatus == 429) return Verdict::Waits;
  if (httpStatus >= 400 && httpStatus <= 499) return Verdict::Refused;
  return Verdict::Waits;
}

std::string RefusalText(int httpStatus, std::string_view reply) {
  std::string text = "HTTP " + std::to_string(httpStatus);
  if (reply.empty()) return text;
  text += ": ";
  size_t characters = 0;
  size_t i = 0;
  // Counts characters, not bytes. A multi-byte UTF-8 sequence, sized by its lead byte alone, is
  // copied whole and counts as one.
  while (i < reply.size() && characters < 200) {
    const auto lead = static_cast<unsigned char>(reply[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
    if (length == 1) {
      // A control character, DEL, or any byte from 0x80 up that starts no sequence becomes a
      // blank. For example, status 400 with the reply Bad, newline, key gives "HTTP 400: Bad key".
      text += (lead < 0x20 || lead == 0x7f || lead >= 0x80) ? ' ' : static_cast<char>(lead);
    } else if (i + length <= reply.size()) {
      text.append(reply.substr(i, length));
    } else {
      text += ' ';
      i = reply.size();
      break;
    }
    i += length;
    ++characters;
  }
  return text;
}

std::chrono::milliseconds BackOff(int failures, double jitter) {
  // Doublings are clamped to 0..20 so the shift stays small. One failure gives 5 s and three give
  // 20 s; from ten on, 5 s × 512 passes the 30 min cap.
  const int doublings = std::clamp(failures - 1, 0, 20);
  const auto base = std::min(kFirstBackOff * (int64_t{1} << doublings), kLongestBackOff);
  // Jitter adds up to a quarter of the base. Two failures with jitter 0.5 give 10000 + 2500 × 0.5
  // = 11250 ms, and the second min holds a stretched cap at the cap.
  const auto stretched = base + std::chrono::milliseconds(static_cast<int64_t>(base.count() * 0.25 * std::clamp(jitter, 0.0, 1.0)));
  return std::min(stretched, kLongestBackOff);
}

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ReadNumber(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// "Sun, 06 Nov 1994 08:49:37 GMT", the one form servers must send.
std::optional<int64_t> HttpDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Reads only this fixed-width form, by position: day 5..6, month 8..10, year 12..15, time
  // 17..24. The weekday and the blanks between fields are not checked.
  if (text.size() != 29 || text[3] != ',' || text.substr(25) != " GMT") return std::nullopt;
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (!ReadNumber(text.substr(5, 2), day) || !ReadNumber(text.substr(12, 4), year) ||
      !ReadNumber(text.substr(17, 2), hour) || !ReadNumber(text.substr(20, 2), minute) ||
      !ReadNumber(text.substr(23, 2), second) || text[19] != ':' || text[22] != ':') {
    return std::nullopt;
  }
  const auto month = std::find(kMonths.begin(), kMonths.end(), text.substr(8, 3));
  if (month == kMonths.end()) return std::nullopt;
  const axis::CivilTime when{year, static_cast<int>(month - kMonths.begin()) + 1, day, hour, minute, second};
  // Rejects a day the month lacks, such as 31 Apr, or a time out of range.
  if (!axis::IsValidDate(when.year, when.month, when.day) || !axis::IsValidTimeOfDay(hour, minute, second)) {
    return std::nullopt;
  }
  return axis::SecondsOf(when);
}

}  // namespace

std::optional<std::chrono::milliseconds> RetryAfter(std::string_view header, int64_t nowUtcSeconds) {
  header = Trimmed(header);
  int64_t seconds = 0;
  // More than nine digits is far past the cap, so the cap is returned without reading the number.
  // For example, "120" gives 120000 ms.
  if (!header.empty() && header.find_first_not_of("0123456789") == std::string_view::npos) {
    if (header.size() > 9) return kLongestBackOff;
    std::from_chars(header.data(), header.data() + header.size(), seconds);
  } else if (const auto at = HttpDate(header)) {
    // A date already past gives a wait of zero. An empty header fails HttpDate and gives nothing.
    seconds = std::max<int64_t>(0, *at - nowUtcSeconds);
  } else {
    return std::nullopt;
  }
  return std::min(std::chrono::milliseconds(seconds * 1000), kLongestBackOff);
}

}  // namespace kestavon::forward
