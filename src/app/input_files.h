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
// without "." and empty steps. A ".." step is taken as the kernel takes it
// (after a symbolic link it leads to the target's parent): the part of the
// path up to the last ".." is resolved on disk, and kept as written when it
// cannot be. Without a working folder (it could not be named) relative
// names stay as they are.
std::vector<std::string> FullPaths(const std::vector<std::string>& files, const std::string& workingFolder);

}  // namespace kestavon
