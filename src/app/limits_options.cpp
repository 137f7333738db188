/*
 * Registers --limits and --fail-on, copies them into the CommandLine, loads a run's limits table,
 * and reports on it at the end. AddLimitsOptions returns option handles that TakeLimitsOptions
 * reads back, so both must use the same parser, with the arguments parsed in between.
 * LoadRunLimits reads the table through ReadRunLimits, then refuses a --fail-on that has no table
 * to check. WriteLimitsLines and FailOnStatus both walk every channel of a finished
 * LimitsEvaluation: the first to write text lines, the second to pick the exit status.
 */
#include "app/limits_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "app/terminal_text.h"
#include "capture/path_parts.h"
#include "decode/channel_table.h"
#include "reports/system_folder.h"

namespace kestavon {
namespace {

// Numbers as the short texts of a message: "6", "6.25", "-0.5".
std::string NumberText(double value) {
  std::ostringstream text;
  // The classic locale keeps a decimal point whatever the user's locale is. Fifteen significant
  // digits in the default format drop trailing zeros, so 6.0 prints as "6" and 6.25 as "6.25".
  text.imbue(std::locale::classic());
  text.precision(15);
  text << value;
  return text.str();
}

}  // namespace

LimitsOptions AddLimitsOptions(OptionParser& parser) {
  LimitsOptions limits{};
  limits.limits = parser.Add({"limits"},
                             "Yellow and red bounds per channel from FILE instead of limits.conf beside the program "
                             "or in ~/.config/kestavon.",
                             "FILE");
  limits.failOn = parser.Add({"fail-on"},
                             "After everything else is written, exit with status 3 when any channel's alarm reached "
                             "LEVEL (yellow or red; yellow includes red).",
                             "LEVEL");
  return limits;
}

std::string TakeLimitsOptions(const OptionParser& parser, const LimitsOptions& limits, CommandLine& options) {
  // The path is stored as given; whether the file exists is left to ReadRunLimits.
  if (parser.IsSet(limits.limits)) options.limitsPath = parser.Value(limits.limits);
  if (parser.IsSet(limits.failOn)) {
    const std::string& level = parser.Value(limits.failOn);
    // Only the exact lower-case words are taken: "Red" is refused with the message below, and
    // options.failOn keeps its earlier value.
    if (level == "yellow") {
      options.failOn = LimitLevel::Yellow;
    } else if (level == "red") {
      options.failOn = LimitLevel::Red;
    } else {
      return "--fail-on needs yellow or red";
    }
  }
  return {};
}

std::string ProgramFolderOf(const char* argv0) {
  // An absolute argv[0] is taken as written, so a symbolic link gives the link's own folder. A
  // relative name, or one found on PATH, does not fix the folder, so /proc/self/exe is read
  // instead.
  if (argv0 != nullptr && argv0[0] == '/') return FolderPart(argv0);
  char path[PATH_MAX];
  // readlink writes no terminating zero, so one byte is kept spare and the returned size bounds
  // the text. A failure (-1) or an empty result gives an empty folder.
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (size > 0) return FolderPart(std::string_view(path, static_cast<size_t>(size)));
  return {};
}

bool ReadRunLimits(const std::optional<std::string>& given, const std::string& programFolder,
                   std::string_view program, std::optional<LimitsTable>& table, std::ostream& err) {
  const StartLimits limits = ReadStartLimits(
      given, programFolder, UserConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  // Only a file named with --limits must exist; the default places may simply hold none.
  if (limits.givenMissing) {
    err << program << ": " << TerminalText(limits.path)
        << ": cannot be read: " << std::generic_category().message(ENOENT) << "\n";
    return false;
  }
  if (limits.error) {
    err << program << ": " << TerminalText(limits.path + ": " + limits.error->Text()) << "\n";
    return false;
  }
  // When no table is found, `table` is left as it was, not reset.
  if (limits.table) table = limits.table;
  return true;
}

bool LoadRunLimits(const CommandLine& options, std::optional<LimitsTable>& table, std::ostream& err) {
  std::optional<LimitsTable> found;
  if (!ReadRunLimits(options.limitsPath, options.programFolder, "kestavon", found, err)) return false;
  if (found) {
    table = std::move(found);
  } else if (options.failOn) {
    // A gate that cannot fire must not pass: a limits file that went
    // missing would turn every check green.
    const std::string path = LimitsFilePath(
        options.programFolder, UserConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    // The message names the place where the default file would be looked for; an empty path from
    // LimitsFilePath falls back to words about the program's folder.
    err << "kestavon: --fail-on has no limits to check: give --limits FILE or make "
        << (path.empty() ? std::string("limits.conf beside the program") : TerminalText(path)) << "\n";
    return false;
  }
  return true;
}

void WriteLimitsLines(const LimitsEvaluation& evaluation, std::ostream& err) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const ChannelSummary& s = evaluation.Summary(channel);
    // Only channels that have limits and whose records left green get a line, so a quiet run
    // writes nothing here.
    if (!evaluation.HasLimits(channel) || !s.LeftGreen()) continue;
    err << "limits: channel " << channel << " \"" << Channel(channel).caption << "\": " << s.yellow << " yellow, "
        << s.red << " red of " << s.records << " records, first " << s.first << ", min " << NumberText(s.min)
        << ", max " << NumberText(s.max) << ", alarm reached " << LevelName(s.highestAlarm) << "\n";
  }
}

int FailOnStatus(const CommandLine& options, const LimitsEvaluation* evaluation, int status) {
  // A failed run, no --fail-on, or no evaluation keeps `status`. Otherwise the first channel whose
  // highest alarm is >= the chosen level gives 3, so with yellow a red channel counts too.
  if (status != 0 || !options.failOn || evaluation == nullptr) return status;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    if (evaluation->Summary(channel).highestAlarm >= *options.failOn) return 3;
  }
  return status;
}

}  // namespace kestavon
