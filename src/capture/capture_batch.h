// A batch of capture files read one after another, as one open command reads
// them: the full paths in ascending order, each file announced in the status
// line, then read, then the window refreshed.
#pragma once

#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "decode/load_context.h"

namespace kestavon {

enum class CaptureKind { Kiss, ServerLog };

// Which reader a file gets when none is forced: ".log" (any case) means a
// server log, anything else a KISS capture.
CaptureKind KindByName(const std::string& path);

// Ascending order of full paths: letters compared without regard to case,
// ties broken by the exact bytes so the order is total and repeatable.
bool PathLess(const std::string& a, const std::string& b);
std::vector<std::string> SortedPaths(std::vector<std::string> paths);

// What one file of a batch gave. Every non-empty KISS frame counts once:
// `timestamp` when its command byte is 9, else by FrameLen (39 beacon, 117
// sensor, 169 power, anything else `other`); every server log line ended by
// a line feed counts once by its FrameLen (`timestamp` stays 0 for logs).
struct FrameCounts {
  long long timestamp = 0;
  long long beacon = 0;
  long long sensor = 0;
  long long power = 0;
  long long other = 0;
};

struct FileSummary {
  std::string path;
  CaptureKind kind = CaptureKind::Kiss;
  bool read = true;        // false: the file could not be opened or read
  std::error_code error;   // why, when !read
  FrameCounts frames;
  long long notStoredSensor = 0;  // sensor frames that met a full list
  long long notStoredPower = 0;   // power frames that met a full list
  long long unsetClock = 0;       // sensor records stored without an on-board time
};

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
BatchOutcome ReadBatch(const std::vector<std::string>& sortedPaths, LoadContext& ctx,
                       std::string& currentFile, const BatchSteps& steps);

}  // namespace kestavon
