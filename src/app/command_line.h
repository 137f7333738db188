// What the user asked for on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestavon {

enum class ForcedReader { None, Kiss, ServerLog };

struct CommandLine {
  ForcedReader reader = ForcedReader::None;
  std::optional<std::string> jsonlPath;  // "-" for standard output
  bool writeCsv = false;
  bool writeTlm = false;
  std::vector<std::string> files;
  // --connect HOST:PORT: a live session with a TNC instead of files, with
  // --record PATH and --duration SECONDS.
  std::optional<std::string> connectTo;
  std::optional<std::string> recordPath;
  std::optional<double> durationSeconds;

  // Any export option makes the run headless.
  bool Headless() const { return jsonlPath.has_value() || writeCsv || writeTlm || connectTo.has_value(); }
};

struct ParsedCommandLine {
  CommandLine options;
  bool ok = true;
  bool showHelp = false;
  bool showVersion = false;
  std::string error;     // when !ok
  std::string helpText;  // usage, for --help and errors
};

// `arguments` includes the program name first.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace kestavon
