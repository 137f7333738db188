// kestavon --connect HOST:PORT|DEVICE [--baud RATE] [--record PATH]
// [--jsonl PATH|-] [--duration S] [--on-alarm CMD] [--alert-webhook URL]:
// a live session without the window.
#pragma once

#include <ostream>

#include "app/command_line.h"

namespace kestavon {

// Runs an event loop (no GUI) that connects to the TNC (a TCP port, or a
// serial device for a path starting with "/"), retrying or reopening as long
// as it runs, and decodes frames as they arrive. Limit alarms go to the
// alert command and web hook when there are any (live_alerts.h). With --jsonl each record line,
// and a {"beacon","rx_time"} line whenever the beacon text changes, is queued
// as soon as it is stored and written from the queue on a thread of its own,
// so a slow reader never holds up receiving, stamping or recording; lines
// that do not fit the queue (LineQueue::kCapacity) are dropped and counted.
// At SIGINT, SIGTERM or after --duration the session stops, the queue is
// written out and the summary line follows, with the counts of the frames
// received ("reader":"tnc") and "jsonl_dropped". A --jsonl file is written
// beside its target and renamed over it at the stop; standard output gets
// the lines as they come. Returns 0 after a clean stop, 1 when no connection
// was ever made, the recording or the JSON Lines could not be written, lines
// were dropped or standard output is the recording, 2 for unusable options.
int RunLive(int argc, char** argv, const CommandLine& options, std::ostream& err);

}  // namespace kestavon
