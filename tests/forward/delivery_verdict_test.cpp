// What a server's answer means for a forwarded frame, and when it is tried
// again.
#include "forward/delivery_verdict.h"

#include <gtest/gtest.h>

namespace kestavon::forward {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Any 2xx is delivered. Any 4xx is refused except 408 and 429, which wait. 5xx, 0 (no answer at
// all), 3xx and 1xx also wait.
TEST(VerdictOf, SortsEveryAnswerIntoDeliveredRefusedOrWaiting) {
  struct Case {
    int status;
    Verdict verdict;
  } cases[] = {{200, Verdict::Delivered}, {201, Verdict::Delivered}, {204, Verdict::Delivered},
               {299, Verdict::Delivered}, {400, Verdict::Refused},   {404, Verdict::Refused},
               {429, Verdict::Waits},     {408, Verdict::Waits},   {499, Verdict::Refused},   {500, Verdict::Waits},
               {503, Verdict::Waits},     {0, Verdict::Waits},       {301, Verdict::Waits},
               {100, Verdict::Waits}};
  for (const auto& c : cases) EXPECT_EQ(VerdictOf(c.status), c.verdict) << c.status;
}

// With no jitter the wait is 5 s × 2^(n−1): n = 9 gives 5 × 256 = 1280 s, and n = 10 would give
// 2560 s, which is above the 1800 s cap. n = 0 gives the same wait as n = 1.
TEST(BackOff, DoublesFromFiveSecondsAndStopsAtHalfAnHour) {
  EXPECT_EQ(BackOff(1, 0.0), seconds(5));
  EXPECT_EQ(BackOff(2, 0.0), seconds(10));
  EXPECT_EQ(BackOff(3, 0.0), seconds(20));
  EXPECT_EQ(BackOff(9, 0.0), seconds(1280));
  EXPECT_EQ(BackOff(10, 0.0), minutes(30));
  EXPECT_EQ(BackOff(1000, 0.0), minutes(30));
  EXPECT_EQ(BackOff(0, 0.0), seconds(5));
  // Jitter stretches a wait by up to a quarter, never past the cap.
  EXPECT_EQ(BackOff(1, 0.5), milliseconds(5625));
  EXPECT_LT(BackOff(1, 0.999), milliseconds(6250));
  EXPECT_EQ(BackOff(10, 0.9), minutes(30));
}

// A whole number of seconds, with spaces allowed around it, or an HTTP date is accepted. A date
// already past gives 0, anything above 30 minutes, even beyond 64 bits, is capped, and every other
// form gives no value.
TEST(RetryAfter, ReadsSecondsAndHttpDatesAndCapsThem) {
  const int64_t now = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  EXPECT_EQ(RetryAfter("120", now), seconds(120));
  EXPECT_EQ(RetryAfter(" 0 ", now), seconds(0));
  EXPECT_EQ(RetryAfter("Sun, 06 Nov 1994 08:50:37 GMT", now), seconds(60));
  EXPECT_EQ(RetryAfter("Sun, 06 Nov 1994 08:49:00 GMT", now), seconds(0));
  EXPECT_EQ(RetryAfter("86400", now), minutes(30));
  EXPECT_EQ(RetryAfter("99999999999999999999", now), minutes(30));
  for (const char* bad : {"", "soon", "-5", "1.5", "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 31 Feb 1994 08:49:37 GMT"}) {
    EXPECT_FALSE(RetryAfter(bad, now)) << bad;
  }
}

// The 200 counts characters, not bytes: 199 'x' plus the two-byte é are kept whole. CR and LF each
// become a space, and a cut-off UTF-8 byte becomes a space too.
TEST(RefusalText, KeepsTheStatusAndTheFirst200CharactersWhole) {
  EXPECT_EQ(RefusalText(400, ""), "HTTP 400");
  EXPECT_EQ(RefusalText(422, "bad frame\r\nline two"), "HTTP 422: bad frame  line two");
  const std::string longReply = std::string(199, 'x') + "\xc3\xa9" + "tail";  // é is the 200th character
  EXPECT_EQ(RefusalText(400, longReply), "HTTP 400: " + std::string(199, 'x') + "\xc3\xa9");
  EXPECT_EQ(RefusalText(400, "cut \xc3"), "HTTP 400: cut  ");
}

}  // namespace
}  // namespace kestavon::forward
