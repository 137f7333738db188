// A batch of capture files read one after another, as one open command reads
// them: the full paths in ascending order, each file announced in the status
// line, then read, then the window refreshed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "capture/file_summary.h"
#include "decode/load_context.h"

namespace kestavon {

// Which reader a file gets when none is forced: ".log" (any case) means a
// server log, anything else a KISS capture.
CaptureKind KindByName(const std::string& path);

// Ascending order of full paths: letters compared without regard to case,
// ties broken by the exact bytes so the order is total and repeatable.
bool PathLess(const std::string& a, const std::string& b);
std::vector<std::string> SortedPaths(std::vector<std::string> paths);

struct BatchOutcome {
  // Set when a KISS file could not be opened: the batch stopped there.
  bool stopped = false;
  std::string failedPath;
  std::error_code error;
  // Set when the window asked the load to end (Exit, close): the batch
  // stopped at the next event pass; what was read before stays.
  bool cancelled = false;
  // One entry per file the batch reached, in reading order; a KISS file that
  // stopped the batch is the last, with read == false.
  std::vector<FileSummary> files;
};

struct BatchSteps {
  // The reader for each path.
  std::function<CaptureKind(const std::string&)> kindOf;
  // Runs after each file that was read (the window's refresh).
  std::function<void()> afterFile;
};

// Reads `sortedPaths` in order. Before each file: currentFile = path, the
// status line shows it, pending events run. A KISS file that cannot be opened
// ends the batch: no refresh for it, no later file, busy pointer off; what was
// read before stays. A server log that cannot be opened just gives no frames.
// A file that fails part-way through (a read error after the open) keeps what
// it gave, gets its refresh, and the batch goes on; its summary says why.
// When an event pass says the load is to end (WindowLink), the batch stops at
// once, busy pointer off, without a refresh, and reports `cancelled`.
BatchOutcome ReadBatch(const std::vector<std::string>& sortedPaths, LoadContext& ctx,
                       std::string& currentFile, const BatchSteps& steps);

}  // namespace kestavon
