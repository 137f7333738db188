/*
 * Turns the argument vector into a ParsedCommandLine and decides whether the program answers
 * without running. ParseCommandLine registers every option on an OptionParser, builds the help
 * text before parsing so each error can carry it, rejects conflicting reader options, and copies
 * the values into CommandLine. The live and limits options are taken by their own helpers, and
 * --snapshot is checked last against the result. AnswerWithoutRunning then looks at that result in
 * a fixed order: usage error, help, version, and a headless run with nothing to read.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstring>

#include "kestavon_version.h"
#include "app/limits_options.h"
#include "app/live_options.h"
#include "app/option_parser.h"
#include "app/terminal_text.h"

namespace kestavon {

std::string VersionText() { return std::string("kestavon ") + kProgramVersion; }

namespace {

// An answer on standard output counts only once it is out: help or version
// text that went nowhere (a full disk, a closed descriptor) is a failure.
// A text longer than the stream's buffer is written while it is put in, so
// the reason is kept from there on.
int Answered(std::ostream& out, std::ostream& err, const std::string& text) {
  // errno is cleared so that a value left over from an earlier call is not reported as the cause;
  // a stream that failed without setting errno is reported as EIO.
  errno = 0;
  out << text;
  // Flushing makes a failed write show in the stream's state before the status is chosen, instead
  // of being lost in the buffer.
  out.flush();
  if (out) return 0;
  const int reason = errno != 0 ? errno : EIO;
  err << "kestavon: standard output could not be written: " << std::strerror(reason) << "\n";
  return 1;
}

}  // namespace

std::optional<int> AnswerWithoutRunning(const ParsedCommandLine& parsed, std::ostream& out,
                                        std::ostream& err) {
  // A failed parse returns before showHelp and showVersion are set, so a usage error gives status
  // 2 even when -h was given too.
  if (!parsed.ok) {
    err << "kestavon: " << TerminalText(parsed.error) << "\n\n" << parsed.helpText;
    return 2;
  }
  if (parsed.showHelp) {
    return Answered(out, err, parsed.helpText);
  }
  if (parsed.showVersion) {
    return Answered(out, err, VersionText() + "\n");
  }
  // A headless run needs something to read. For example, "kestavon --csv" makes Headless true but
  // has no --connect and no FILE, so it ends with status 2.
  if (parsed.options.Headless() && !parsed.options.connectTo && parsed.options.files.empty()) {
    err << "kestavon: no input file\n\n" << parsed.helpText;
    return 2;
  }
  return std::nullopt;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine result;
  OptionParser parser;
  // The indices that Add returns are the handles used later with IsSet and Value.
  const int helpOption = parser.Add({"h", "help"}, "Displays help on commandline options.");
  const int versionOption = parser.Add({"v", "version"}, "Displays version information.");
  const int kissOption = parser.Add({"kiss"}, "Read every FILE as a KISS capture.");
  const int logOption = parser.Add({"log"}, "Read every FILE as a server log.");
  const int satnogsOption = parser.Add({"satnogs"}, "Read every FILE as a SatNOGS DB frame file.");
  const int jsonlOption = parser.Add(
      {"jsonl"}, "After reading, write every record and the counts as JSON Lines to PATH (- for standard output).",
      "PATH");
  const int csvOption = parser.Add({"csv"}, "After reading, write the CSV file next to the last input file.");
  const int tlmOption = parser.Add({"tlm"}, "After reading, write the TLM report next to the last input file.");
  const int snapshotOption = parser.Add(
      {"snapshot"},
      "Read FILE... into the window without showing it, save the window's picture as a PNG to PATH, and exit.",
      "PATH");
  const LiveOptions live = AddLiveOptions(parser);
  const LimitsOptions limits = AddLimitsOptions(parser);
  parser.AddPositional("FILE", "Capture files, read in ascending order of their full paths.", "FILE...");
  // The help text is built before Parse so that every early return below already carries it.
  result.helpText = parser.HelpText(
      "kestavon",
      "Decodes Kestavon-1 telemetry from KISS captures (.kss) and server logs (.log).\n"
      "Without an export option the window opens and reads FILE... as one batch.\n"
      "kestavon archive add|info|passes|export|check|fetch|copy works with the mission archive\n"
      "(kestavon archive --help).\n"
      "kestavon plot [--archive PATH | FILE...] --chart LIST [--chart LIST]... [--from T] [--to T]\n"
      "  [--pass N] [--layout FILE] [--size WxH] --out PATH draws charts to a PNG or SVG file\n"
      "  (kestavon plot --help).\n"
      "kestavon forward --to URL [--archive PATH] [--from T] [--until T] [--pass N] sends the archive's\n"
      "  frames to a SiDS server and keeps in the archive which ones it confirmed; --status shows the\n"
      "  outbox (kestavon forward --help).");

  if (!parser.Parse(arguments)) {
    result.ok = false;
    result.error = parser.ErrorText();
    return result;
  }
  result.showHelp = parser.IsSet(helpOption);
  result.showVersion = parser.IsSet(versionOption);
  // Conflicts are checked before anything is copied into options, so a rejected command line
  // leaves reader at None.
  if (parser.IsSet(kissOption) && parser.IsSet(logOption)) {
    result.ok = false;
    result.error = "--kiss and --log cannot be given together";
    return result;
  }
  if (parser.IsSet(satnogsOption) && (parser.IsSet(kissOption) || parser.IsSet(logOption))) {
    result.ok = false;
    // With --satnogs and --kiss the message names --kiss, and with --satnogs and --log it names
    // --log. When all three are given, the check above reports --kiss and --log first.
    result.error = std::string("--satnogs and ") + (parser.IsSet(kissOption) ? "--kiss" : "--log") +
                   " cannot be given together";
    return result;
  }
  CommandLine& options = result.options;
  // After the checks above, at most one of these three lines sets reader.
  if (parser.IsSet(kissOption)) options.reader = ForcedReader::Kiss;
  if (parser.IsSet(logOption)) options.reader = ForcedReader::ServerLog;
  if (parser.IsSet(satnogsOption)) options.reader = ForcedReader::Satnogs;
  if (parser.IsSet(jsonlOption)) options.jsonlPath = parser.Value(jsonlOption);
  options.writeCsv = parser.IsSet(csvOption);
  options.writeTlm = parser.IsSet(tlmOption);
  options.files = parser.Positionals();
  if (parser.IsSet(snapshotOption)) options.snapshotPath = parser.Value(snapshotOption);
  // Only the first error in this chain is reported, and the later checks do not run. The
  // --snapshot check comes last so that Headless sees whatever the two helpers set.
  if (const std::string error = TakeLiveOptions(parser, live, options); !error.empty()) {
    result.ok = false;
    result.error = error;
  } else if (const std::string limitsError = TakeLimitsOptions(parser, limits, options); !limitsError.empty()) {
    result.ok = false;
    result.error = limitsError;
  } else if (options.snapshotPath && (options.Headless() || options.files.empty())) {
    result.ok = false;
    // With no FILE, that message wins even when the run is also headless.
    result.error = options.files.empty() ? "--snapshot needs at least one FILE"
                                         : "--snapshot cannot be given with an export, live or --fail-on option";
  }
  return result;
}

}  // namespace kestavon
