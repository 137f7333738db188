#include "app/command_line_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/archive_command.h"
#include "app/companion_program.h"
#include "app/headless_run.h"
#include "app/limits_options.h"
#include "reports/system_folder.h"

namespace kestavon {
namespace {

// A standard descriptor that is closed would be handed out by the next
// open(): the JSON Lines meant for standard output would land in an output
// file. /dev/null opened for reading keeps the place, and a write to it fails
// as a write to a closed descriptor does, so the failure is still told.
void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) ::open("/dev/null", O_RDONLY);
  }
}

// Status lines that could not be written are a failure of the run too.
int WithStandardError(int status) {
  std::cerr.flush();
  return status == 0 && !std::cerr ? 1 : status;
}

}  // namespace

int CommandLineMain(int argc, char** argv, ProgramParts parts) {
  HoldClosedStandardDescriptors();
  // Before anything looks for the user's folders; the programs started from
  // here inherit it.
  SettleHomeVariable();
  // `kestavon plot ...` draws with Qt Gui: the plot program does it.
  if (argc > 1 && std::string_view(argv[1]) == "plot") {
    const std::string failure = StartCompanionProgram(argv, kPlotProgram);
    std::cerr << "kestavon: " << failure << "\n";
    return 1;
  }
  // `kestavon forward ...` and `kestavon archive fetch ...` send requests
  // with Qt Network: the forwarding program does it.
  if (argc > 1 && (std::string_view(argv[1]) == "forward" ||
                   (argc > 2 && std::string_view(argv[1]) == "archive" && std::string_view(argv[2]) == "fetch"))) {
    const std::string failure = StartCompanionProgram(argv, kForwardProgram);
    std::cerr << "kestavon: " << failure << "\n";
    return 1;
  }
  const std::vector<std::string> arguments(argv, argv + argc);
  if (arguments.size() >= 2 && arguments[1] == "archive") {
    std::signal(SIGPIPE, SIG_IGN);
    return WithStandardError(RunArchiveCommand({arguments.begin() + 2, arguments.end()}, STDOUT_FILENO, std::cout,
                                               std::cerr, ::isatty(STDERR_FILENO) == 1));
  }
  ParsedCommandLine parsed = ParseCommandLine(arguments);
  parsed.options.programFolder = ProgramFolderOf(argv[0]);
  if (const std::optional<int> status = AnswerWithoutRunning(parsed, std::cout, std::cerr)) {
    return WithStandardError(*status);
  }
  const bool live = parsed.options.connectTo.has_value();
  const bool window = !parsed.options.Headless();
  if (window && parsed.options.limitsPath && parsed.options.snapshotPath) {
    // --snapshot is a script's command: limits it cannot read end it as they
    // end an export. A window on the screen says the reason itself, where
    // the user sees it also when it was started from a menu.
    std::optional<LimitsTable> limits;
    if (!LoadRunLimits(parsed.options, limits, std::cerr)) return 2;
  }
  if (window && parts.window != nullptr) return parts.window(argc, argv, parsed.options);
  if (window || (live && parts.live == nullptr)) {
    // Only a failed start comes back here; nothing may be written before the
    // other program has started, or its first message would follow this
    // prefix.
    const std::string failure = StartCompanionProgram(argv, live ? kLiveProgram : kWindowProgram);
    std::cerr << "kestavon: " << failure << "\n";
    return 1;
  }
  // A reader that went away is a failure to tell, not a reason to vanish.
  std::signal(SIGPIPE, SIG_IGN);
  if (live) return WithStandardError(parts.live(argc, argv, parsed.options, std::cerr));
  return WithStandardError(RunHeadless(parsed.options, STDOUT_FILENO, std::cerr));
}

}  // namespace kestavon
