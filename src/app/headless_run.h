// A run without the window: read the batch, write the exports asked for.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "capture/capture_batch.h"
#include "capture/file_summary.h"

namespace kestavon {

// Reads the batch and writes the exports, telling every outcome on `err`.
// --csv and --tlm write what the menu commands would write after the same
// load, next to the last input file: the report shows record 1 of both
// lists, as the window does after a load. They write nothing when any file
// of the batch could not be read, since an export of part of a batch would
// replace a good one with less; --jsonl still writes what was read, and its
// summary line says which file was not. "-" as the JSON Lines path writes to
// `outFd`. No output ever replaces a file of the batch.
// Returns the process exit status: 0 when everything was read and written,
// 1 when a file could not be read or an export could not be written or was
// refused, 2 when the limits file could not be read or has an error (then
// nothing is read), 3 when --fail-on's level was reached and all else went
// well.
int RunHeadless(const CommandLine& options, int outFd, std::ostream& err);

// "kestavon: cannot open PATH: reason" (or "cannot read" for a file that
// failed part-way) for each file of the batch that could not be read, with
// "; the batch stops here" for a capture that ended the batch.
std::vector<std::string> UnreadFileLines(const BatchOutcome& outcome);

// The stderr lines of a run without --jsonl: one per file that was read,
// with its reader and frame counts (FileCountsText), e.g.
//   /caps/a.kss: kiss, 3 timestamp, 1 beacon, 2 sensor, 1 power, 0 other
//   frames; 1 sensor records without on-board time
std::string FileSummaryLine(const FileSummary& file);
// One line when any sensor or power frame met a full list; empty otherwise.
std::string NotStoredLine(const std::vector<FileSummary>& files);

}  // namespace kestavon
