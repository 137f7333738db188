#include "app/forward_options.h"

#include <gtest/gtest.h>

namespace kestavon {
namespace {

// --to names the server; a --to that is a time is the range's end, as is
// --until; a date alone as the end is that day's last second.
TEST(ParseForwardOptions, ToNamesTheServerAndATimeEndsTheRange) {
  // Times are expected as whole seconds; an empty optional means that bound was not given.
  struct Case {
    std::vector<std::string> arguments;
    std::optional<int64_t> from;
    std::optional<int64_t> until;
  };
  // The first two lists give the same seconds, so a time with no zone reads as UTC; the third
  // gives 16:00 at +02:00, the same instant as 14:00Z. The end 1459814399 lies 122399 seconds (34
  // hours less one) after that 14:00, which is 23:59:59 of 2016-04-04.
  const Case cases[] = {
      {{"--to", "https://sids.example/", "--from", "2016-04-03 14:00:00", "--to", "2016-04-04"}, 1459692000,
       1459814399},
      {{"--from", "2016-04-03T14:00:00Z", "--to", "2016-04-04", "--to", "https://sids.example/"}, 1459692000,
       1459814399},
      {{"--until", "2016-04-03T16:00:00+02:00", "--to", "https://sids.example/"}, std::nullopt, 1459692000},
      {{"--to", "https://sids.example/"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedForwardOptions p = ParseForwardOptions(c.arguments);
    ASSERT_EQ(p.error, "") << c.arguments.front();
    EXPECT_EQ(p.options.server, "https://sids.example/");
    EXPECT_EQ(p.options.from, c.from);
    EXPECT_EQ(p.options.until, c.until);
  }
  // --pass is compared as a number, while latitude, longitude and norad keep their text, minus
  // signs included.
  const ParsedForwardOptions all =
      ParseForwardOptions({"--to", "http://127.0.0.1:8/", "--archive", "a.sqlite", "--pass", "3", "--callsign", "DL0ABC",
                           "--latitude", "-33.9", "--longitude", "-70.7", "--norad", "99999", "--once", "--retry-refused"});
  ASSERT_EQ(all.error, "");
  EXPECT_EQ(all.options.archive, "a.sqlite");
  EXPECT_EQ(all.options.pass, 3);
  EXPECT_EQ(all.options.callsign, "DL0ABC");
  EXPECT_EQ(all.options.latitude, "-33.9");
  EXPECT_EQ(all.options.longitude, "-70.7");
  EXPECT_EQ(all.options.norad, "99999");
  EXPECT_TRUE(all.options.once && all.options.retryRefused && !all.options.dryRun);
  // --status needs no --to, unlike a forwarding run, whose empty list is refused in the next test.
  const ParsedForwardOptions status = ParseForwardOptions({"--status", "--json"});
  ASSERT_EQ(status.error, "");
  EXPECT_TRUE(status.options.status && status.options.json);
}

TEST(ParseForwardOptions, RefusesWhatItCannotUse) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  const Case cases[] = {
      {{}, "no --to URL: which server to forward to"},
      {{"--to", "sids.example"}, "--to \"sids.example\" is neither an http:// or https:// address nor a time"},
      {{"--to", "http://a/", "--to", "http://b/"}, "--to names one server; http://b/ is a second one"},
      {{"--to", "http://a/", "--to", "2016-04-04", "--until", "2016-04-05"}, "the range's end is given twice"},
      {{"--to", "http://a/", "--from", "2016-04-05", "--until", "2016-04-04"}, "--from is after the range's end"},
      {{"--to", "http://a/", "--pass", "0"}, "--pass \"0\" is not a pass number"},
      {{"--to", "http://a/", "--from", "noon"}, "--from \"noon\" is not an ISO 8601 time"},
      {{"--to", "http://a/", "--archive", ""}, "--archive wants the path of a file, not an empty name"},
      {{"--to", "http://a/", "--json"}, "--json goes with --status"},
      {{"--status", "--once"}, "--status takes only --json, --archive and --to"},
      {{"--to", "http://a/", "--dry-run", "--once"}, "--dry-run sends nothing: --once and --retry-refused do not go with it"},
      {{"--to", "http://a/", "--norad"}, "--norad needs a value"},
      {{"--to", "http://a/", "--everything"}, "unknown option --everything"},
      {{"--to", "http://a/", "a.kss"}, "unexpected argument \"a.kss\""},
  };
  // Each list holds one fault and the whole text must match, so rewording a message breaks this
  // test.
  for (const Case& c : cases) EXPECT_EQ(ParseForwardOptions(c.arguments).error, c.error);
}

}  // namespace
}  // namespace kestavon
