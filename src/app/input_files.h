// The files named on the command line, as the window and the headless run
// both read them: full paths, one batch, each with the reader of the matching
// open command.
#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"
#include "capture/capture_batch.h"

namespace kestavon {

// The reader for a file: the forced one, else by its name (".log" in any
// case is a server log, anything else a KISS capture).
CaptureKind ReaderFor(ForcedReader forced, const std::string& path);

// Full paths of the named files, relative ones taken from `workingFolder`,
// without "." and ".." steps.
std::vector<std::string> FullPaths(const std::vector<std::string>& files, const std::string& workingFolder);

}  // namespace kestavon
