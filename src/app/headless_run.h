// A run without the window: read the batch, write the exports asked for.
#pragma once

#include <ostream>

#include "app/command_line.h"

namespace kestavon {

// Returns the process exit status: 0 when everything was read and written,
// 1 when a KISS file could not be opened (the exports are still written from
// what was read before it) or an export could not be written.
int RunHeadless(const CommandLine& options, std::ostream& out, std::ostream& err);

}  // namespace kestavon
