// kestavon --connect HOST:PORT [--record PATH] [--jsonl PATH|-] [--duration S]:
// a live session without the window.
#pragma once

#include <ostream>

#include "app/command_line.h"

namespace kestavon {

// Runs an event loop (no GUI) that connects to the TNC, retrying as long as
// it runs, and decodes frames as they arrive. With --jsonl each record line,
// and a {"beacon","rx_time"} line whenever the beacon text changes, is written
// and flushed as soon as it is stored; at SIGINT, SIGTERM or after --duration
// the session stops and the summary line follows, with the counts of the
// frames received ("reader":"tnc"). A --jsonl file is written beside its
// target and renamed over it at the stop; standard output gets the lines as
// they come. Returns 0 after a clean stop, 1 when no connection was ever made
// or the recording or the JSON Lines could not be written, 2 for unusable
// options.
int RunLive(int argc, char** argv, const CommandLine& options, std::ostream& err);

}  // namespace kestavon
