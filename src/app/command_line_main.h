// What kestavon and kestavon-live do with their arguments.
#pragma once

#include <ostream>

#include "app/command_line.h"

namespace kestavon {

using LiveRunner = int (*)(int argc, char** argv, const CommandLine& options, std::ostream& err);

// Answers --help, --version and usage errors, runs an export, and starts
// kestavon-viewer when no export is asked for. A live session (--connect)
// runs in `runLive`, or, without one, in kestavon-live started in this
// process's place. Returns the exit status.
int CommandLineMain(int argc, char** argv, LiveRunner runLive);

}  // namespace kestavon
