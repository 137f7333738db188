// What kestavon and kestavon-live do with their arguments.
#pragma once

#include <ostream>

#include "app/command_line.h"

namespace kestavon {

using LiveRunner = int (*)(int argc, char** argv, const CommandLine& options, std::ostream& err);
using WindowRunner = int (*)(int argc, char** argv, const CommandLine& options);

// What each program runs itself; a part it leaves out (nullptr) runs in the
// companion program started in this process's place.
struct ProgramParts {
  LiveRunner live = nullptr;      // kestavon-live's --connect
  WindowRunner window = nullptr;  // kestavon-viewer's window
};

// Answers --help, --version and usage errors, runs an export, and runs or
// starts the window (no export asked for) or the live session (--connect).
// Returns the exit status.
int CommandLineMain(int argc, char** argv, ProgramParts parts);

}  // namespace kestavon
