// Lines of the SatNOGS database's frame files, read and written.
#include "capture/satnogs_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestavon {
namespace {

// An accepted line is a time, a pipe, then the frame in hexadecimal of either case. An optional
// third field is the observer, and a fourth field never reaches it. A trailing carriage return is
// not part of the frame, and an empty observer field still yields the frame.
TEST(SatnogsLine, ReadsTheTimeTheFrameAndTheObserver) {
  struct Case {
    const char* line;
    const char* rxText;
    std::vector<uint8_t> frame;
    const char* observer;
  } cases[] = {
      {"2021-01-05 22:28:09|86A20FC0DB", "2021-01-05 22:28:09", {0x86, 0xa2, 0x0f, 0xc0, 0xdb}, ""},
      {"2021-01-05 22:28:09|86a2\r", "2021-01-05 22:28:09", {0x86, 0xa2}, ""},
      {"2021-01-05T22:28:09|00ff|DL0ABC-JO40|1234", "2021-01-05T22:28:09", {0x00, 0xff}, "DL0ABC-JO40"},
      {"2021-01-05 22:28:09|00||1234", "2021-01-05 22:28:09", {0x00}, ""},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto taken = ReadSatnogsLine(c.line, why);
    ASSERT_TRUE(taken) << c.line << ": " << why;
    EXPECT_EQ(taken->rxText, c.rxText);
    EXPECT_EQ(taken->frame, c.frame) << c.line;
    EXPECT_EQ(taken->observer, c.observer) << c.line;
  }
}

// The reason is compared as exact text, so rewording a message breaks these rows. An impossible
// date or hour, such as February 30 or 24:00, counts as no receive time, just like a malformed
// one.
TEST(SatnogsLine, SaysWhyALineIsNoFrame) {
  struct Case {
    const char* line;
    const char* why;
  } cases[] = {
      {"", "no receive time"},
      {"timestamp|frame", "no receive time"},
      {"2021-02-30 22:28:09|00", "no receive time"},
      {"2021-01-05 24:00:00|00", "no receive time"},
      {"2021/01/05 22:28:09|00", "no receive time"},
      {"2021-01-05 22:28:09", "no frame"},
      {"2021-01-05 22:28:09;00", "no frame"},
      {"2021-01-05 22:28:09||observer", "no frame"},
      {"2021-01-05 22:28:09|0G", "the frame is not hexadecimal"},
      {"2021-01-05 22:28:09|0x00", "the frame is not hexadecimal"},
      {"2021-01-05 22:28:09|000", "the frame has an odd number of digits"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(ReadSatnogsLine(c.line, why)) << c.line;
    EXPECT_EQ(why, c.why) << c.line;
  }
}

// Only whole lines among the first eight count. A bad line above a good one still passes, but a
// good line after eight others is too late. KISS-looking bytes following a good line reject the
// file.
TEST(SatnogsLine, IsRecognisedByItsFirstLines) {
  EXPECT_TRUE(LooksLikeSatnogsFile("2021-01-05 22:28:09|86A2|obs\n2021-01-05 22:28:08|00\n"));
  EXPECT_TRUE(LooksLikeSatnogsFile("2021-01-05 22:28:09|86A2\r\n"));
  EXPECT_FALSE(LooksLikeSatnogsFile("2021-01-05 22:28:09|86A2"));  // no whole line to judge by
  EXPECT_FALSE(LooksLikeSatnogsFile("2026-05-01 06:00:00 86A2\n"));  // a server log
  EXPECT_FALSE(LooksLikeSatnogsFile("\xc0\x09" "2026-05-01 06:00:00\xc0\n"));
  EXPECT_TRUE(LooksLikeSatnogsFile("2021-01-05 22:28:09|0G\n\n2021-01-05 22:28:08|00\n"));  // a bad line on top
  EXPECT_FALSE(LooksLikeSatnogsFile("x\nx\nx\nx\nx\nx\nx\nx\n2021-01-05 22:28:08|00\n"));   // past the first eight
  EXPECT_FALSE(LooksLikeSatnogsFile("2021-01-05 22:28:08|00\n\xc0\x00\x01\xc0"));           // a capture after all
}

// AppendSatnogsLine writes upper-case hex and a newline. Reading that line back without the
// newline gives the same bytes, including the FEND and FESC values 0xC0 and 0xDB.
TEST(SatnogsLine, WritesWhatItReads) {
  const std::vector<uint8_t> frame = {0x00, 0x5a, 0xc0, 0xdb, 0xff};
  std::string out;
  AppendSatnogsLine(out, "2021-01-05 22:28:09", frame);
  EXPECT_EQ(out, "2021-01-05 22:28:09|005AC0DBFF\n");
  std::string why;
  const auto back = ReadSatnogsLine(std::string_view(out).substr(0, out.size() - 1), why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->frame, frame);
}

}  // namespace
}  // namespace kestavon
