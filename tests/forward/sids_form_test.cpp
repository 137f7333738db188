// The SiDS form of a frame: every field in its exact form, and the station
// details that keep a station from sending anything.
#include "forward/sids_form.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestavon::forward {
namespace {

constexpr int64_t kMay1At10 = 1777629600;  // 2026-05-01 10:00:00 UTC

TEST(SidsTimestamp, AlwaysCarriesThreeDigitsOfMilliseconds) {
  struct Case {
    int64_t millis;
    const char* text;
  } cases[] = {
      {kMay1At10 * 1000, "2026-05-01T10:00:00.000Z"},
      {kMay1At10 * 1000 + 7, "2026-05-01T10:00:00.007Z"},
      {kMay1At10 * 1000 + 999, "2026-05-01T10:00:00.999Z"},
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  // The -1 case gives the last millisecond before the epoch, so milliseconds are taken with floor
  // division, not truncated toward zero.
  for (const auto& c : cases) EXPECT_EQ(SidsTimestamp(c.millis), c.text) << c.millis;
}

TEST(SidsFormBody, HoldsEveryFieldInOrderAndForm) {
  const StationDetails station{"DL0ABC", "49.73145", "-8.95564", "99999"};
  // The first byte is left out of the frame field; the rest become upper-case hex pairs, 0x0f
  // giving "0F".
  const std::vector<uint8_t> frame = {0x00, 0x86, 0xa2, 0x0f, 0xc0};  // KISS command byte first
  // The colons of the timestamp are percent-encoded, and the longitude "-8.95564" loses its sign
  // and gains the letter W.
  EXPECT_EQ(SidsFormBody(station, frame, kMay1At10 * 1000, "0.6"),
            "noradID=99999&source=DL0ABC&timestamp=2026-05-01T10%3A00%3A00.000Z&frame=86A20FC0"
            "&locator=longLat&longitude=8.95564W&latitude=49.73145N&version=0.6");

  // A leading minus becomes S or W and a leading plus becomes E, with the sign dropped, so "-33.9"
  // gives 33.9S and "+151.2" gives 151.2E.
  const StationDetails south{"VK2/X", "-33.9", "+151.2", "1"};
  const std::string body = SidsFormBody(south, frame, 0, "1 beta");
  EXPECT_NE(body.find("&longitude=151.2E&latitude=33.9S&"), std::string::npos) << body;
  // The '/' in the callsign is percent-encoded as %2F, and the space in the version becomes '+'.
  EXPECT_NE(body.find("source=VK2%2FX&"), std::string::npos) << body;
  EXPECT_NE(body.find("&version=1+beta"), std::string::npos) << body;
}

TEST(FormEncoded, KeepsUnreservedAndEncodesTheRest) {
  EXPECT_EQ(FormEncoded("aZ09-._~"), "aZ09-._~");
  // A space becomes '+', and '&', '=', '+', '%' and the byte 0xFF become upper-case %XX escapes.
  EXPECT_EQ(FormEncoded("a b&c=d+e%\xff"), "a+b%26c%3Dd%2Be%25%FF");
}

TEST(WhyNotSendable, NamesWhatIsMissingOrMalformed) {
  // The cases show both range limits are inclusive (-90 and 180 pass), and that a comma or an
  // exponent is not read as a decimal number.
  struct Case {
    StationDetails details;
    const char* why;  // nullptr: sendable
  } cases[] = {
      {{"DL0ABC", "49.73145", "8.95564", "99999"}, nullptr},
      {{"DL0ABC", "-90", "180", "1"}, nullptr},
      {{"", "49.7", "8.9", "1"}, "no callsign given"},
      {{"DL0ABC&x=1", "49.7", "8.9", "1"}, "the callsign holds a character other than letters, digits, - / _ ."},
      {{"DL0ABC", "", "8.9", "1"}, "no latitude given"},
      {{"DL0ABC", "49.7", "", "1"}, "no longitude given"},
      {{"DL0ABC", "49,7", "8.9", "1"}, "the latitude is not a decimal number of degrees"},
      {{"DL0ABC", "1e2", "8.9", "1"}, "the latitude is not a decimal number of degrees"},
      {{"DL0ABC", "90.5", "8.9", "1"}, "the latitude lies outside -90 to 90 degrees"},
      {{"DL0ABC", "49.7", "-180.01", "1"}, "the longitude lies outside -180 to 180 degrees"},
      {{"DL0ABC", "49.7", ".", "1"}, "the longitude is not a decimal number of degrees"},
      {{"DL0ABC", "49.7", "8.9", ""}, "no NORAD catalogue number given"},
      {{"DL0ABC", "49.7", "8.9", "4a"}, "the NORAD catalogue number is not a whole number"},
  };
  for (const auto& c : cases) {
    const auto why = WhyNotSendable(c.details);
    if (c.why) {
      // "sendable" stands in for a missing reason, so a case that ought to fail shows plainly in
      // the failure message.
      EXPECT_EQ(why.value_or("sendable"), c.why) << c.details.callsign << " " << c.details.latitude;
    } else {
      EXPECT_FALSE(why) << *why;
    }
  }
}

}  // namespace
}  // namespace kestavon::forward
