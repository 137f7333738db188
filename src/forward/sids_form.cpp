/*
 * Checks the station details the user typed and builds the urlencoded POST body for one frame.
 * SidsFormBody copies latitude and longitude through Hemisphere without checking them again, so
 * WhyNotSendable must pass first. SidsTimestamp and FormEncoded supply the body's timestamp and
 * the encoding of every field value.
 */
#include "forward/sids_form.h"

#include <cstdio>

#include "axis/time_text.h"
#include "capture/hex_digits.h"

namespace kestavon::forward {

namespace {

// A decimal number of degrees: an optional sign, digits, at most one point
// with digits on at least one side, and nothing else.
bool IsDecimal(std::string_view text) {
  // Only one leading sign is dropped. A second point, a blank or an exponent makes the text fail,
  // and "." or "-" alone fail for want of a digit.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  bool digits = false;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

std::optional<std::string> WhyNotDegrees(std::string_view name, std::string_view text, double limit) {
  if (text.empty()) return "no " + std::string(name) + " given";
  if (!IsDecimal(text)) return "the " + std::string(name) + " is not a decimal number of degrees";
  // stod only sees text that IsDecimal accepted; the limit is written as a whole number, giving
  // "-90 to 90" or "-180 to 180".
  const double degrees = std::stod(std::string(text));
  if (degrees < -limit || degrees > limit) {
    return "the " + std::string(name) + " lies outside -" + std::to_string(static_cast<int>(limit)) + " to " +
           std::to_string(static_cast<int>(limit)) + " degrees";
  }
  return std::nullopt;
}

// "49.73145" → "49.73145N", "-33.9" → "33.9S".
std::string Hemisphere(std::string_view degrees, char positive, char negative) {
  // Only a leading minus picks the negative letter; a plus is dropped too, so "+8.9" gives "8.9E".
  const bool south = !degrees.empty() && degrees.front() == '-';
  if (!degrees.empty() && (degrees.front() == '-' || degrees.front() == '+')) degrees.remove_prefix(1);
  return std::string(degrees) + (south ? negative : positive);
}

bool IsPlainCallsignCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == '_' || c == '.';
}

}  // namespace

std::optional<std::string> WhyNotSendable(const StationDetails& details) {
  if (details.callsign.empty()) return "no callsign given";
  for (const char c : details.callsign) {
    if (!IsPlainCallsignCharacter(c)) return "the callsign holds a character other than letters, digits, - / _ .";
  }
  if (auto why = WhyNotDegrees("latitude", details.latitude, 90)) return why;
  if (auto why = WhyNotDegrees("longitude", details.longitude, 180)) return why;
  if (details.norad.empty()) return "no NORAD catalogue number given";
  for (const char c : details.norad) {
    if (c < '0' || c > '9') return "the NORAD catalogue number is not a whole number";
  }
  return std::nullopt;
}

std::string SidsTimestamp(int64_t utcMilliseconds) {
  int64_t seconds = utcMilliseconds / 1000;
  // Division truncates toward zero, so a negative instant leaves a negative remainder, which
  // borrows from the seconds: -1 ms gives second -1 and ".999Z".
  int64_t millis = utcMilliseconds % 1000;
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  std::string text;
  axis::AppendTimeText(text, seconds, 'T');
  char tail[8];
  std::snprintf(tail, sizeof tail, ".%03dZ", static_cast<int>(millis));
  return text + tail;
}

std::string FormEncoded(std::string_view value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      encoded += c;
    } else if (c == ' ') {
      encoded += '+';
    } else {
      // Every other byte, UTF-8 bytes included, becomes %XX in upper case: "/" (0x2F) gives "%2F",
      // so "a b/c" encodes as "a+b%2Fc".
      encoded += '%';
      encoded += kDigits[byte >> 4];
      encoded += kDigits[byte & 0x0f];
    }
  }
  return encoded;
}

std::string SidsFormBody(const StationDetails& details, std::span<const uint8_t> frame, int64_t rxUtcMilliseconds,
                         std::string_view programVersion) {
  std::string hex;
  // subspan(1) drops the KISS command byte; an empty frame gives an empty frame field.
  if (!frame.empty()) AppendUpperHex(hex, frame.subspan(1));
  std::string body;
  const auto field = [&body](std::string_view name, std::string_view value) {
    if (!body.empty()) body += '&';
    body += name;
    body += '=';
    body += FormEncoded(value);
  };
  field("noradID", details.norad);
  field("source", details.callsign);
  field("timestamp", SidsTimestamp(rxUtcMilliseconds));
  field("frame", hex);
  field("locator", "longLat");
  field("longitude", Hemisphere(details.longitude, 'E', 'W'));
  field("latitude", Hemisphere(details.latitude, 'N', 'S'));
  field("version", programVersion);
  return body;
}

}  // namespace kestavon::forward
