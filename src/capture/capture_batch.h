// A batch of capture files read one after another, as one open command reads
// them: the full paths in ascending order, each file announced, then read,
// then followed by the caller's step (the window's refresh).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "capture/file_summary.h"
#include "capture/load_progress.h"
#include "decode/frame_decoder.h"

namespace kestavon {

// Which reader a file gets when none is forced: ".log" (any case) means a
// server log, anything else a KISS capture.
CaptureKind KindByName(const std::string& path);
// The same, but a file that is no server log by name and whose first line is
// a SatNOGS frame line (whatever its name: the database's files come as
// ".csv") is read as one.
CaptureKind KindByNameAndContent(const std::string& path);

// Ascending order of full paths: letters compared without regard to case,
// ties broken by the exact bytes so the order is total and repeatable.
bool PathLess(const std::string& a, const std::string& b);
std::vector<std::string> SortedPaths(std::vector<std::string> paths);

struct BatchOutcome {
  // Set when a KISS file could not be opened: the batch stopped there.
  bool stopped = false;
  std::string failedPath;
  std::error_code error;
  // Set when a progress report was answered with stop (the user's Cancel,
  // Exit or close): the batch stopped there; what was read before stays.
  bool cancelled = false;
  // One entry per file the batch reached, in reading order; a KISS file that
  // stopped the batch is the last, with read == false.
  std::vector<FileSummary> files;
};

struct BatchSteps {
  // The reader for each path.
  std::function<CaptureKind(const std::string&)> kindOf;
  // Runs before each file is opened, with its path (the window shows it in
  // the status line and switches the busy pointer on).
  std::function<void(const std::string&)> fileStarting;
  // Told how far the load has come: once before each file (bytes 0, line -1)
  // and then as the reader goes; answers whether to go on.
  ProgressCallback progress;
  // Runs after each file that was read (the window's refresh).
  std::function<void()> afterFile;
};

// Reads `sortedPaths` in order. Before each file: currentFile = path,
// fileStarting, a progress report. A KISS file that cannot be opened ends the
// batch: no afterFile for it, no later file, `stopped`; what was read before
// stays. A server log that cannot be opened just gives no frames. A file that
// fails part-way through (a read error after the open) keeps what it gave,
// gets its afterFile, and the batch goes on; its summary says why. When a
// progress report is answered with stop, the batch stops at once, without
// afterFile, and reports `cancelled`.
BatchOutcome ReadBatch(const std::vector<std::string>& sortedPaths, FrameDecoder& decoder,
                       std::string& currentFile, const BatchSteps& steps);

}  // namespace kestavon
