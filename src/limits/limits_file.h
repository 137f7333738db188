// The limits file: yellow and red bounds per channel.
//
// Text, UTF-8. "#" starts a comment that runs to the end of the line; lines
// that hold nothing else are passed over. Every other line is
//   CHANNEL RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH [PERSISTENCE]
// separated by blanks or tabs: CHANNEL 0..23, each bound a decimal number
// written with "." whatever the user's locale (an optional sign, digits, an
// optional fraction; no exponent) or "-" for no bound, PERSISTENCE a whole
// number >= 1 (1 when left out). The bounds given must keep
// RED_LOW <= YELLOW_LOW < YELLOW_HIGH <= RED_HIGH. A channel given twice, a
// field that is not a number of its kind, a missing or extra field and bounds
// out of order are errors naming the line; a file with an error gives no
// limits at all.
//
// Where it is found: limits.conf beside the program when there is one, else
// the user's own <config>/kestavon/limits.conf, as conf.ini is found.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "limits/channel_limits.h"

namespace kestavon {

struct LimitsError {
  int line = 0;        // 1-based; 0 for a file that could not be read
  std::string reason;  // "channel 4 is given twice (first on line 2)"

  // "line 3: …", or the reason alone when there is no line.
  std::string Text() const;
};

struct LimitsParse {
  LimitsTable table;
  std::optional<LimitsError> error;  // when set, table is empty
  bool ok() const { return !error.has_value(); }
};

LimitsParse ParseLimits(std::string_view text);

// Why one channel's limits are not acceptable (bounds out of order, a
// persistence below 1), or an empty text. The parser and the window's table
// both check with it.
std::string LimitsFault(const ChannelLimits& limits);

// A bound as the file writes it: "-" when not given, else the shortest
// decimal text that reads back to the same number.
std::string BoundText(const std::optional<double>& bound);
// A bound's text as the file reads it; false when it is neither "-" nor a
// decimal number.
bool ParseBound(std::string_view text, std::optional<double>& bound);

// The file text of a table: a comment header, then one line per channel
// with limits in channel order. ParseLimits gives the same table back.
std::string LimitsFileText(const LimitsTable& table);

// The limits file that is read: programFolder + "/limits.conf" when it is a
// regular file, else userConfigFolder + "/kestavon/limits.conf" (which need
// not exist); empty when there is neither.
std::string LimitsFilePath(const std::string& programFolder, const std::string& userConfigFolder);

struct LimitsFile {
  std::string path;  // the file read, or empty when there is none
  LimitsParse parse;
  bool found = false;  // a file was there (read, or refused with an error)
};

// Reads `path`. A file that does not exist gives no limits and no error;
// one that exists but is not a regular file or cannot be read is an error
// (line 0), as is one larger than a limits file can sensibly be.
LimitsFile ReadLimitsFile(const std::string& path);

// The limits a run, a plot or the window starts with: those of the file
// `given` names (--limits), which must exist, or else of the file
// LimitsFilePath finds, which need not. Each caller says a fault in its own
// words; with one, there are no limits.
struct StartLimits {
  std::string path;                  // the file named or found; empty when there is none
  std::optional<LimitsTable> table;  // its limits; none without a file or with a fault
  bool givenMissing = false;         // the file `given` names is not there
  std::optional<LimitsError> error;  // the file has an error or cannot be read
};
StartLimits ReadStartLimits(const std::optional<std::string>& given, const std::string& programFolder,
                            const std::string& userConfigFolder);

}  // namespace kestavon
