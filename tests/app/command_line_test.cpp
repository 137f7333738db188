// What the command line takes from the arguments: the forms of options and
// values, the raw bytes of names and paths, and the number forms --duration
// takes.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/live_options.h"

namespace {

using kestavon::ParseCommandLine;
using kestavon::ParsedCommandLine;

ParsedCommandLine Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "kestavon");
  return ParseCommandLine(arguments);
}

TEST(CommandLineTest, OptionFormsAndRawBytes) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> jsonl;
    std::vector<std::string> files;
    bool csv;
  };
  const Case cases[] = {
      {{"--jsonl", "out.jsonl", "a.kss"}, "out.jsonl", {"a.kss"}, false},
      {{"--jsonl=out=1.jsonl", "a.kss"}, "out=1.jsonl", {"a.kss"}, false},
      // a value is the next argument whatever it looks like
      {{"--jsonl", "-", "--csv", "a.kss"}, "-", {"a.kss"}, true},
      {{"--jsonl", "--csv", "a.kss"}, "--csv", {"a.kss"}, false},
      // the last of a repeated option counts
      {{"--jsonl", "x", "--jsonl=y", "a.kss"}, "y", {"a.kss"}, false},
      // "--" ends the options, "-" is a file
      {{"--csv", "--", "--jsonl", "-h", "-"}, std::nullopt, {"--jsonl", "-h", "-"}, true},
      {{"a.kss", "--csv", "b.log"}, std::nullopt, {"a.kss", "b.log"}, true},
      // names and paths as the file system has them, not UTF-8
      {{"--jsonl", "\xE4\xFF.jsonl", "p\xE4ss.kss", "\xC3("}, "\xE4\xFF.jsonl", {"p\xE4ss.kss", "\xC3("}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const ParsedCommandLine parsed = Parse(c.arguments);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_FALSE(parsed.showHelp);
    EXPECT_EQ(parsed.options.jsonlPath, c.jsonl);
    EXPECT_EQ(parsed.options.files, c.files);
    EXPECT_EQ(parsed.options.writeCsv, c.csv);
  }
  const ParsedCommandLine compacted = Parse({"-vh"});
  EXPECT_TRUE(compacted.ok && compacted.showHelp && compacted.showVersion);
}

TEST(CommandLineTest, LiveOptions) {
  const ParsedCommandLine parsed =
      Parse({"--connect=[::1]:8001", "--record", "r\xE4.kss", "--duration", " 1.5 ", "--jsonl", "-"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.connectTo, "[::1]:8001");
  EXPECT_EQ(parsed.options.recordPath, "r\xE4.kss");
  EXPECT_EQ(parsed.options.durationSeconds, 1.5);
  EXPECT_TRUE(parsed.options.files.empty());
}

TEST(CommandLineTest, DurationNumbersAsTheCLocaleWritesThem) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"2.5", 2.5},       {" 2.5\t\n", 2.5}, {"\xA0" "3", 3},   {"+2", 2},        {".5", 0.5},
      {"5.", 5},          {"1e3", 1000},     {"1E-3", 0.001},   {"-4", -4},       {"0x10", std::nullopt},
      {"1,5", std::nullopt}, {"1e", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"++1", std::nullopt}, {"+-1", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt},
      {"   ", std::nullopt}, {"2 s", std::nullopt}, {"1.2.3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kestavon::ParseDecimal(c.text), c.value);
  }
}

}  // namespace
