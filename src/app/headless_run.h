// A run without the window: read the batch, write the exports asked for.
#pragma once

#include <ostream>

#include "app/command_line.h"

namespace kestavon {

// --csv and --tlm write what the menu commands would write after the same
// load, next to the last input file, and tell the outcome on `err` as the
// status line would. The report shows what the window shows after a load:
// record 1 of both lists, or empty value fields when no file finished.
// Returns the process exit status: 0 when everything was read and written,
// 1 when a KISS file could not be opened (the exports are still written from
// what was read before it) or an export could not be written or was refused
// (it would have replaced the input file).
int RunHeadless(const CommandLine& options, std::ostream& out, std::ostream& err);

}  // namespace kestavon
