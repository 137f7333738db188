// kestavon: the command line. Exports run here with the core libraries and
// Qt Core alone; a window is the separate program kestavon-viewer, started in
// this process's place, so a headless run never loads the graphical
// libraries.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless_run.h"
#include "app/live_run.h"
#include "app/window_program.h"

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

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  const std::vector<std::string> arguments(argv, argv + argc);
  const kestavon::ParsedCommandLine parsed = kestavon::ParseCommandLine(arguments);
  if (const std::optional<int> status = kestavon::AnswerWithoutRunning(parsed, std::cout, std::cerr)) {
    return *status;
  }
  if (!parsed.options.Headless()) {
    std::cerr << "kestavon: " << kestavon::StartWindowProgram(argv) << "\n";
    return 1;
  }
  // A reader that went away is a failure to tell, not a reason to vanish.
  std::signal(SIGPIPE, SIG_IGN);
  if (parsed.options.connectTo) return kestavon::RunLive(argc, argv, parsed.options, std::cerr);
  return kestavon::RunHeadless(parsed.options, STDOUT_FILENO, std::cerr);
}
