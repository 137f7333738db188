/*
 * Reads, checks and writes the per-channel limits file. ReadStartLimits picks a path, and
 * ReadLimitsFile reads that file up to a size cap and hands the text to ParseLimits. ParseLimits
 * splits each line into blank-separated fields, parses the channel, four bounds and optional
 * persistence, and checks each line with LimitsFault. It stops at the first error and empties the
 * table. LimitsFileText writes a table back in the field order ParseLimits reads, with BoundText
 * giving bounds in the form ParseBound accepts.
 */
#include "limits/limits_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <vector>

#include "capture/regular_file.h"

namespace kestavon {
namespace {

// A limits file is 24 short lines and comments; anything much larger is not
// one, and is not read into memory.
constexpr long long kLargestFile = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Runs of spaces and tabs separate fields, and leading, trailing or repeated blanks add no empty
// field: "  3\t-  " gives {"3", "-"}.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

// Only digits pass, so a sign, a blank or empty text is refused before from_chars. Digits beyond
// int's range make from_chars report result_out_of_range, and the call fails.
bool ParseWhole(std::string_view text, int& value) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace

// A line of 0 or less marks an error about the file as a whole, as ReadLimitsFile reports it, so
// no line prefix is added.
std::string LimitsError::Text() const {
  if (line <= 0) return reason;
  return "line " + std::to_string(line) + ": " + reason;
}

bool ParseBound(std::string_view text, std::optional<double>& bound) {
  if (text == "-") {
    bound.reset();
    return true;
  }
  // from_chars takes a '-' but no '+'.
  std::string_view number = text.starts_with('+') ? text.substr(1) : text;
  // The sign is stripped only for the character check, while `number` keeps the '-' for
  // from_chars. For "+-5", `number` is "-5" and unsigned_ is also "-5", so the '-' fails the
  // check.
  const std::string_view unsigned_ = text.starts_with('-') ? number.substr(1) : number;
  // Only digits and one '.': from_chars would also take "inf", "nan" and
  // exponents, which no bound is written with.
  int digitCount = 0;
  int points = 0;
  for (char c : unsigned_) {
    if (c >= '0' && c <= '9') {
      ++digitCount;
    } else if (c == '.') {
      ++points;
    } else {
      return false;
    }
  }
  // Refuses "." and "-." (no digits) and "1.2.3" (two points).
  if (digitCount == 0 || points > 1) return false;
  double value = 0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
  // Every false return leaves `bound` as it was.
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return false;
  bound = value;
  return true;
}

std::string BoundText(const std::optional<double>& bound) {
  if (!bound) return "-";
  // Fixed notation writes every digit with no exponent. The widest doubles, near the largest
  // magnitude or the smallest subnormal, take a few hundred characters, which fit in 400.
  char text[400];
  const auto [end, error] = std::to_chars(text, text + sizeof text, *bound, std::chars_format::fixed);
  if (error != std::errc()) return "-";
  return std::string(text, end);
}

std::string LimitsFault(const ChannelLimits& limits) {
  if (limits.persistence < 1) return "the persistence must be a whole number of at least 1";
  // The given bounds in file order, each with its name; a low bound must lie
  // strictly below a high one, bounds on the same side may be equal.
  struct Named {
    const std::optional<double>& bound;
    const char* name;
    bool high;
  };
  const Named bounds[] = {{limits.redLow, "RED_LOW", false},
                          {limits.yellowLow, "YELLOW_LOW", false},
                          {limits.yellowHigh, "YELLOW_HIGH", true},
                          {limits.redHigh, "RED_HIGH", true}};
  // Every pair in file order is compared, and pairs with a missing bound are skipped. Example:
  // RED_LOW 5 and YELLOW_LOW 3 are on the same side, need 5 <= 3, and give "RED_LOW 5 is above
  // YELLOW_LOW 3 ...".
  for (size_t i = 0; i < 4; ++i) {
    for (size_t j = i + 1; j < 4; ++j) {
      if (!bounds[i].bound || !bounds[j].bound) continue;
      const bool strict = bounds[i].high != bounds[j].high;
      const double a = *bounds[i].bound;
      const double b = *bounds[j].bound;
      // The negated form also rejects a pair holding a NaN, since every comparison with NaN is
      // false.
      if (strict ? !(a < b) : !(a <= b)) {
        return std::string(bounds[i].name) + " " + BoundText(a) + (strict ? " is not below " : " is above ") +
               bounds[j].name + " " + BoundText(b) + ": the bounds must keep RED_LOW <= YELLOW_LOW < YELLOW_HIGH <= RED_HIGH";
      }
    }
  }
  return {};
}

LimitsParse ParseLimits(std::string_view text) {
  LimitsParse result;
  // The line on which each channel was first given. Lines count from 1, so 0 means not yet.
  std::array<int, kChannelCount> firstLine{};
  // The table is emptied, so a failed parse never returns the lines read before the error.
  const auto fail = [&result](int line, std::string reason) {
    result.table = {};
    result.error = LimitsError{line, std::move(reason)};
    return result;
  };
  // A byte order mark some editors put before UTF-8 text is not part of the
  // first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int lineNumber = 0;
  size_t at = 0;
  // A last line without '\n' is still read, and text ending in '\n' adds no empty line, since `at`
  // then passes the size.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    // CRLF endings would otherwise leave a '\r' attached to the last field.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Everything from '#' on is dropped, so a comment may follow the fields; blank and
    // comment-only lines are still counted.
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.empty()) continue;
    if (fields.size() < 5) {
      return fail(lineNumber, "expected CHANNEL RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH [PERSISTENCE]");
    }
    if (fields.size() > 6) return fail(lineNumber, "more fields than CHANNEL, four bounds and PERSISTENCE");
    int channel = -1;
    // Because ParseWhole refuses signs, "-1" and "+3" get the not-a-number-from-0-to-23 message.
    if (!ParseWhole(fields[0], channel) || !IsValidChannel(channel)) {
      return fail(lineNumber, "the channel " + Quoted(fields[0]) + " is not a number from 0 to 23");
    }
    if (firstLine[static_cast<size_t>(channel)] != 0) {
      return fail(lineNumber, "channel " + std::to_string(channel) + " is given twice (first on line " +
                                  std::to_string(firstLine[static_cast<size_t>(channel)]) + ")");
    }
    ChannelLimits limits;
    std::optional<double>* const bounds[] = {&limits.redLow, &limits.yellowLow, &limits.yellowHigh, &limits.redHigh};
    for (size_t i = 0; i < 4; ++i) {
      if (!ParseBound(fields[i + 1], *bounds[i])) {
        return fail(lineNumber, "the bound " + Quoted(fields[i + 1]) +
                                    " is not a decimal number with \".\" or \"-\" for no bound");
      }
    }
    // Without a sixth field, the persistence keeps its default of 1.
    if (fields.size() == 6 && (!ParseWhole(fields[5], limits.persistence) || limits.persistence < 1)) {
      // Digits alone that do not fit are a number, only too large a one.
      if (!fields[5].empty() && fields[5].find_first_not_of("0123456789") == std::string_view::npos &&
          fields[5].find_first_not_of('0') != std::string_view::npos) {
        return fail(lineNumber, "the persistence " + Quoted(fields[5]) + " is too large (at most " +
                                    std::to_string(std::numeric_limits<int>::max()) + ")");
      }
      return fail(lineNumber, "the persistence " + Quoted(fields[5]) + " is not a whole number of at least 1");
    }
    if (const std::string fault = LimitsFault(limits); !fault.empty()) return fail(lineNumber, fault);
    // A channel is recorded only after its line passed every check.
    firstLine[static_cast<size_t>(channel)] = lineNumber;
    result.table[static_cast<size_t>(channel)] = limits;
  }
  return result;
}

// Channels are written in increasing order with tabs, and the persistence is always written, even
// when it is 1. The header lines begin with '#', so ParseLimits skips them.
std::string LimitsFileText(const LimitsTable& table) {
  std::string text =
      "# Yellow and red bounds per channel; \"-\" for no bound.\n"
      "# CHANNEL RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH [PERSISTENCE]\n";
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const std::optional<ChannelLimits>& limits = table[static_cast<size_t>(channel)];
    if (!limits) continue;
    text += std::to_string(channel) + "\t" + BoundText(limits->redLow) + "\t" + BoundText(limits->yellowLow) + "\t" +
            BoundText(limits->yellowHigh) + "\t" + BoundText(limits->redHigh) + "\t" +
            std::to_string(limits->persistence) + "\n";
  }
  return text;
}

// The file beside the program is chosen only when it exists as a regular file. Otherwise the user
// config path is returned whether it exists or not, and an empty string when no folder is given.
std::string LimitsFilePath(const std::string& programFolder, const std::string& userConfigFolder) {
  if (!programFolder.empty()) {
    const std::string besideProgram = programFolder + "/limits.conf";
    struct stat info {};
    if (::stat(besideProgram.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return besideProgram;
  }
  if (userConfigFolder.empty()) return {};
  return userConfigFolder + "/kestavon/limits.conf";
}

LimitsFile ReadLimitsFile(const std::string& path) {
  LimitsFile file;
  file.path = path;
  if (path.empty()) return file;
  struct stat info {};
  // Only a missing file counts as not found; any other stat failure sets `found` and leaves Open
  // to report the error.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return file;
  file.found = true;
  const auto fail = [&file](std::string reason) {
    file.parse.error = LimitsError{0, std::move(reason)};
    return file;
  };
  RegularFile input;
  if (const std::error_code error = input.Open(path)) return fail("cannot be read: " + error.message());
  if (input.Size() > kLargestFile) return fail("is larger than a limits file can be (1 MiB)");
  std::string text;
  char block[4096];
  // Read returns 0 both at the end and on failure, so ReadError tells the two apart afterwards.
  // The running size is checked too, so more text than Size() reported still stops at the cap.
  while (const size_t got = input.Read(block, sizeof block)) {
    text.append(block, got);
    if (static_cast<long long>(text.size()) > kLargestFile) return fail("is larger than a limits file can be (1 MiB)");
  }
  if (input.ReadError()) return fail("cannot be read: " + input.ReadError().message());
  file.parse = ParseLimits(text);
  return file;
}

// A given path that does not exist sets givenMissing. A read or parse error is copied to `error`.
// Only a found file that parsed fills the table.
StartLimits ReadStartLimits(const std::optional<std::string>& given, const std::string& programFolder,
                            const std::string& userConfigFolder) {
  StartLimits limits;
  limits.path = given ? *given : LimitsFilePath(programFolder, userConfigFolder);
  const LimitsFile file = ReadLimitsFile(limits.path);
  if (given && !file.found) {
    limits.givenMissing = true;
  } else if (!file.parse.ok()) {
    limits.error = file.parse.error;
  } else if (file.found) {
    limits.table = file.parse.table;
  }
  return limits;
}

}  // namespace kestavon
