// The form a SiDS server takes for one received frame: an HTTP POST of
// application/x-www-form-urlencoded fields, one request per frame. This file
// only builds the body and says what keeps a station from sending; the
// requests, retries and the outbox are elsewhere.
//
// Fields, in this order:
//   noradID    the satellite's catalogue number
//   source     the station's callsign
//   timestamp  the frame's receive instant in UTC, YYYY-MM-DDTHH:MM:SS.mmmZ,
//              always three digits of milliseconds (never the wall clock)
//   frame      the frame's bytes after the KISS command byte, upper-case hex
//   locator    "longLat"
//   longitude  degrees as the user gave them, without sign, then E or W
//   latitude   degrees as the user gave them, without sign, then N or S
//   version    the program's version
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestavon::forward {

// What a station tells the servers about itself, as the user typed it.
struct StationDetails {
  std::string callsign;
  std::string latitude;   // decimal degrees, south negative: "49.73145", "-33.9"
  std::string longitude;  // decimal degrees, west negative: "8.95564", "-70.7"
  std::string norad;      // the satellite's catalogue number: "12345"
};

// Why nothing can be sent with `details` (for example "no callsign given"),
// or nullopt when they are complete and well formed.
std::optional<std::string> WhyNotSendable(const StationDetails& details);

// The receive instant as the timestamp field writes it.
std::string SidsTimestamp(int64_t utcMilliseconds);

// The form's body for one frame. `frame` runs from the KISS command byte on,
// which is left out. The details must be sendable (WhyNotSendable).
std::string SidsFormBody(const StationDetails& details, std::span<const uint8_t> frame,
                         int64_t rxUtcMilliseconds, std::string_view programVersion);

// One form value, percent-encoded as application/x-www-form-urlencoded wants
// it (letters, digits and "-._~" as they are, a blank as "+").
std::string FormEncoded(std::string_view value);

}  // namespace kestavon::forward
