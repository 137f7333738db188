/*
 * Tests the limits file from text to table and from disk to the limits a run starts with.
 * ParseLimits turns text into a table indexed by channel, each entry an optional ChannelLimits, or
 * into an error that carries a line and a reason. LimitsFileText writes a table back out in a form
 * ParseLimits reads to the same table. ReadLimitsFile, LimitsFilePath and ReadStartLimits are run
 * against real files in a temporary folder, where a named file wins over one beside the program,
 * which wins over the user's configuration. Any error leaves the table with no limits at all.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include "limits/limits_file.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

using Bound = std::optional<double>;

// Takes the bounds in the file's column order, RED_LOW, YELLOW_LOW, YELLOW_HIGH, RED_HIGH; a
// caller's {} is an absent bound, written "-" in the file, and persistence defaults to 1 as for a
// line with no sixth field.
ChannelLimits Limits(Bound redLow, Bound yellowLow, Bound yellowHigh, Bound redHigh, int persistence = 1) {
  return ChannelLimits{redLow, yellowLow, yellowHigh, redHigh, persistence};
}

TEST(LimitsFile, ReadsCommentsBlanksTabsAndMissingBounds) {
  // One input covers three leading bytes before a comment, CRLF ends, an empty line, a line of
  // spaces and a tab, trailing "#" comments, tab separators, "-" bounds, a leading "+", and
  // numbers with no digits on one side of the point ("-.5", "45.").
  const LimitsParse parse = ParseLimits(
      "\xEF\xBB\xBF# bounds of the battery\r\n"
      "\n"
      "   \t \n"
      "22 6.2 6.6 8.3 8.5 3   # volts\r\n"
      "9\t-\t-\t60\t70\n"
      "0 - -5.5 +5.5 -\n"
      "23 -10 -.5 45. 50");
  ASSERT_TRUE(parse.ok()) << parse.error->Text();
  // Only channel 22 has a sixth field, so only its persistence is 3 rather than 1.
  EXPECT_EQ(parse.table[22], Limits(6.2, 6.6, 8.3, 8.5, 3));
  EXPECT_EQ(parse.table[9], Limits({}, {}, 60, 70));
  EXPECT_EQ(parse.table[0], Limits({}, -5.5, 5.5, {}));
  EXPECT_EQ(parse.table[23], Limits(-10, -0.5, 45, 50));
  // Channels on no line stay empty optionals.
  for (int channel : {1, 8, 10, 11, 21}) EXPECT_FALSE(parse.table[static_cast<size_t>(channel)]) << channel;
}

TEST(LimitsFile, ReadsPointDecimalsWhateverTheLocale) {
  // A locale that writes a decimal comma must not change how "6.25" reads.
  const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
  const LimitsParse parse = ParseLimits("22 6.25 6.5 8.25 8.5\n");
  // Restored before any assertion, so a failing ASSERT cannot leave later tests in the comma
  // locale.
  std::setlocale(LC_ALL, "C");
  if (german == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
  ASSERT_TRUE(parse.ok()) << parse.error->Text();
  EXPECT_EQ(parse.table[22], Limits(6.25, 6.5, 8.25, 8.5));
}

// Every error names its line and leaves no limits at all.
TEST(LimitsFile, ErrorsNameTheLineAndGiveNoLimits) {
  // Each case holds the input, the line its error must name and a fragment the reason must
  // contain.
  const struct {
    const char* text;
    int line;
    const char* says;
  } cases[] = {
      {"1 - - 5 6\n# c\n1 - - 7 8\n", 3, "channel 1 is given twice (first on line 1)"},
      {"24 - - 5 6\n", 1, "\"24\""},
      {"-1 - - 5 6\n", 1, "\"-1\""},
      {"x - - 5 6\n", 1, "\"x\""},
      {"2 - - 5,5 6\n", 1, "\"5,5\""},
      {"2 - - 1e3 2e3\n", 1, "\"1e3\""},
      {"2 - - inf -\n", 1, "\"inf\""},
      {"2 - - nan -\n", 1, "\"nan\""},
      {"2 - - 1.2.3 -\n", 1, "\"1.2.3\""},
      {"2 - - . -\n", 1, "\".\""},
      {"2 - - -- -\n", 1, "\"--\""},
      {"\n\n2 - - 5 6 0\n", 3, "persistence \"0\""},
      {"2 - - 5 6 1.5\n", 1, "persistence \"1.5\""},
      {"2 - - 5 6 -\n", 1, "persistence \"-\""},
      {"2 - - 5 6 2147483648\n", 1, "the persistence \"2147483648\" is too large (at most 2147483647)"},
      {"2 - - 5 6 000\n", 1, "the persistence \"000\" is not a whole number of at least 1"},
      {"2 - - 5\n", 1, "expected CHANNEL"},
      {"2 - - 5 6 1 7\n", 1, "more fields"},
      {"2 5 4 6 7\n", 1, "RED_LOW 5 is above YELLOW_LOW 4"},
      {"2 1 4 4 7\n", 1, "YELLOW_LOW 4 is not below YELLOW_HIGH 4"},
      {"2 1 2 8 7\n", 1, "YELLOW_HIGH 8 is above RED_HIGH 7"},
      // Over the bounds that are given: a low bound stays below a high one.
      {"0 - - 1 2\n2 5 - - 5\n", 2, "RED_LOW 5 is not below RED_HIGH 5"},
      {"2 5 - 4 -\n", 1, "RED_LOW 5 is not below YELLOW_HIGH 4"},
      {"2 - 9 - 8\n", 1, "YELLOW_LOW 9 is not below RED_HIGH 8"},
  };
  for (const auto& c : cases) {
    const LimitsParse parse = ParseLimits(c.text);
    ASSERT_FALSE(parse.ok()) << c.text;
    EXPECT_EQ(parse.error->line, c.line) << c.text;
    EXPECT_NE(parse.error->Text().find("line " + std::to_string(c.line) + ": "), std::string::npos) << c.text;
    EXPECT_NE(parse.error->reason.find(c.says), std::string::npos) << c.text << " -> " << parse.error->reason;
    EXPECT_FALSE(HasAnyLimits(parse.table)) << c.text;
  }
}

// RED_LOW may equal YELLOW_LOW and YELLOW_HIGH may equal RED_HIGH, while the error cases reject
// YELLOW_LOW equal to YELLOW_HIGH: bounds on one side may meet, but a low must stay strictly below
// a high.
TEST(LimitsFile, EqualBoundsOnOneSideAreAccepted) {
  const LimitsParse parse = ParseLimits("3 -2 -2 2 2\n");
  ASSERT_TRUE(parse.ok()) << parse.error->Text();
  EXPECT_EQ(parse.table[3], Limits(-2, -2, 2, 2));
}

TEST(LimitsFile, WrittenTextReadsBackToTheSameTable) {
  LimitsTable table;
  table[0] = Limits({}, -0.1, 0.1, {}, 2);
  table[12] = Limits(3100.5, 3200, 3400, 3500.25);
  // -1e-7 and 1e15 are the values that would come out in exponent form if the writer did not spell
  // them out.
  table[23] = Limits(-1e-7, 0.3, 1e15, {}, 9);
  const std::string text = LimitsFileText(table);
  // Written out in full, as the file's grammar has no exponent.
  EXPECT_NE(text.find("\t-0.0000001\t"), std::string::npos) << text;
  EXPECT_NE(text.find("\t1000000000000000\t"), std::string::npos) << text;
  const LimitsParse parse = ParseLimits(text);
  ASSERT_TRUE(parse.ok()) << parse.error->Text() << "\n" << text;
  // Table equality covers every channel, persistence included, so an unwritten or misread field
  // fails here.
  EXPECT_EQ(parse.table, table);
}

TEST(LimitsFile, ShippedSampleParsesWithPlausibleBounds) {
  const LimitsFile file = ReadLimitsFile(KESTAVON_SOURCE_DIR "/samples/limits.conf");
  ASSERT_TRUE(file.found);
  ASSERT_TRUE(file.parse.ok()) << file.parse.error->Text();
  // The battery and the temperatures are what operators watch first.
  for (int channel : {9, 10, 12, 21, 22, 23}) EXPECT_TRUE(file.parse.table[static_cast<size_t>(channel)]) << channel;
  const ChannelLimits& batteryVolts = *file.parse.table[22];
  // The sample's channel 22 bounds must put 7.4 inside the green band.
  EXPECT_EQ(LevelOf(batteryVolts, 7.4), LimitLevel::Green);
}

class LimitsFilePlaces : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Initialised when each test's fixture is built, so every TEST_F gets a folder of its own,
  // removed whole in TearDown.
  std::filesystem::path folder_ = test::MakeTempFolder("kestavon_limits_");
};

TEST_F(LimitsFilePlaces, BesideTheProgramFirstElseTheUsersConfig) {
  const std::string program = (folder_ / "bin").string();
  const std::string config = (folder_ / "config").string();
  std::filesystem::create_directories(program);
  EXPECT_EQ(LimitsFilePath(program, config), config + "/kestavon/limits.conf");
  // With no file beside the program and no config folder, the result is the empty string.
  EXPECT_EQ(LimitsFilePath(program, ""), "");
  std::filesystem::create_directory(program + "/limits.conf");  // a folder is not the file
  // A folder named limits.conf beside the program is passed over.
  EXPECT_EQ(LimitsFilePath(program, config), config + "/kestavon/limits.conf");
  std::filesystem::remove(program + "/limits.conf");
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next call.
  std::ofstream(program + "/limits.conf") << "1 - - 1 2\n";
  EXPECT_EQ(LimitsFilePath(program, config), program + "/limits.conf");
}

TEST_F(LimitsFilePlaces, MissingFileIsNoLimitsButAnUnreadableOneIsAnError) {
  const LimitsFile missing = ReadLimitsFile((folder_ / "none.conf").string());
  EXPECT_FALSE(missing.found);
  EXPECT_TRUE(missing.parse.ok());
  EXPECT_FALSE(HasAnyLimits(missing.parse.table));

  // A path that exists but is a folder is found and yet fails.
  const LimitsFile folder = ReadLimitsFile(folder_.string());
  EXPECT_TRUE(folder.found);
  ASSERT_FALSE(folder.parse.ok());
  EXPECT_NE(folder.parse.error->reason.find("not a regular file"), std::string::npos) << folder.parse.error->reason;

  std::ofstream(folder_ / "bad.conf") << "# ok\n5 - - 1 x\n";
  const LimitsFile bad = ReadLimitsFile((folder_ / "bad.conf").string());
  ASSERT_FALSE(bad.parse.ok());
  EXPECT_EQ(bad.parse.error->line, 2);
}

// What a run, a plot and the window start with: the named file, which must
// be there, else the file found beside the program or in the user's
// configuration, which need not.
TEST_F(LimitsFilePlaces, StartLimitsComeFromTheNamedFileElseTheOneFound) {
  const std::string program = (folder_ / "bin").string();
  const std::string config = (folder_ / "config").string();
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(config + "/kestavon");
  const std::string named = (folder_ / "named.conf").string();
  std::ofstream(named) << "3 - - 1 2\n";
  std::ofstream(config + "/kestavon/limits.conf") << "4 - - 1 2\n";
  std::ofstream(folder_ / "bad.conf") << "5 - - 1 x\n";
  struct Case {
    const char* what;
    std::optional<std::string> given;
    std::string path;
    int channel;  // the one channel with limits; -1 for no limits
    bool givenMissing;
    int errorLine;  // -1 for no error
  };
  // The named-but-missing case gets no fallback to the user's file even though that file exists;
  // the path stays the named one.
  const Case cases[] = {
      {"named", named, named, 3, false, -1},
      {"none named: the user's", std::nullopt, config + "/kestavon/limits.conf", 4, false, -1},
      {"named but missing", (folder_ / "none.conf").string(), (folder_ / "none.conf").string(), -1, true, -1},
      {"named with an error", (folder_ / "bad.conf").string(), (folder_ / "bad.conf").string(), -1, false, 1},
  };
  for (const Case& c : cases) {
    const StartLimits limits = ReadStartLimits(c.given, program, config);
    EXPECT_EQ(limits.path, c.path) << c.what;
    EXPECT_EQ(limits.givenMissing, c.givenMissing) << c.what;
    EXPECT_EQ(limits.error ? limits.error->line : -1, c.errorLine) << c.what;
    ASSERT_EQ(limits.table.has_value(), c.channel >= 0) << c.what;
    // When there is a table, exactly one channel in it has limits.
    if (limits.table) {
      for (int channel = 0; channel < kChannelCount; ++channel) {
        EXPECT_EQ((*limits.table)[static_cast<size_t>(channel)].has_value(), channel == c.channel) << c.what;
      }
    }
  }
  // Beside the program wins over the user's; with neither there is nothing,
  // and that is no fault.
  std::ofstream(program + "/limits.conf") << "6 - - 1 2\n";
  EXPECT_EQ(ReadStartLimits(std::nullopt, program, config).path, program + "/limits.conf");
  std::filesystem::remove(program + "/limits.conf");
  std::filesystem::remove(config + "/kestavon/limits.conf");
  // With no file in either place there is no table, no error, and givenMissing stays false.
  const StartLimits none = ReadStartLimits(std::nullopt, program, config);
  EXPECT_FALSE(none.table);
  EXPECT_FALSE(none.givenMissing);
  EXPECT_FALSE(none.error);
}

}  // namespace
}  // namespace kestavon
