#include "app/command_line_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/companion_program.h"
#include "app/headless_run.h"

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

}  // namespace

int CommandLineMain(int argc, char** argv, ProgramParts parts) {
  HoldClosedStandardDescriptors();
  // `kestavon plot ...` draws with Qt Gui: the plot program does it.
  if (argc > 1 && std::string_view(argv[1]) == "plot") {
    const std::string failure = StartCompanionProgram(argv, kPlotProgram);
    std::cerr << "kestavon: " << failure << "\n";
    return 1;
  }
  const std::vector<std::string> arguments(argv, argv + argc);
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (const std::optional<int> status = AnswerWithoutRunning(parsed, std::cout, std::cerr)) return *status;
  const bool live = parsed.options.connectTo.has_value();
  const bool window = !parsed.options.Headless();
  if (window && parts.window != nullptr) return parts.window(argc, argv, parsed.options);
  if (window || (live && parts.live == nullptr)) {
    // Started before anything is written: "kestavon: " must not precede
    // what the companion program says.
    const std::string failure = StartCompanionProgram(argv, live ? kLiveProgram : kWindowProgram);
    std::cerr << "kestavon: " << failure << "\n";
    return 1;
  }
  // A reader that went away is a failure to tell, not a reason to vanish.
  std::signal(SIGPIPE, SIG_IGN);
  if (live) return parts.live(argc, argv, parsed.options, std::cerr);
  return RunHeadless(parsed.options, STDOUT_FILENO, std::cerr);
}

}  // namespace kestavon
