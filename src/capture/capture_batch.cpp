/*
 * Chooses a reader for each capture file, sorts paths, and reads a batch through the readers in
 * order. ReadBatch reports progress before each file, takes the kind from the caller's kindOf or
 * else from name and content, and appends each file's summary. It stops on a cancel, or on a KISS
 * file that was not read and did not fail part-way; otherwise it runs afterFile and moves on.
 */
#include "capture/capture_batch.h"

#include <algorithm>
#include <cctype>

#include "capture/kiss_reader.h"
#include "capture/regular_file.h"
#include "capture/satnogs_line.h"
#include "capture/satnogs_reader.h"
#include "capture/server_log_reader.h"

namespace kestavon {
namespace {

unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Only ASCII capitals fold; other bytes, including those of multibyte names, compare as they
  // are.
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

CaptureKind KindByName(const std::string& path) {
  if (path.size() >= 4) {
    // Compares the last four characters, so "data.LOG" and "x.Log" are server logs, while "log",
    // which is too short for the dot, is not.
    const std::string tail = path.substr(path.size() - 4);
    if (tail[0] == '.' && Fold(tail[1]) == 'l' && Fold(tail[2]) == 'o' && Fold(tail[3]) == 'g') {
      return CaptureKind::ServerLog;
    }
  }
  return CaptureKind::Kiss;
}

CaptureKind KindByNameAndContent(const std::string& path) {
  const CaptureKind byName = KindByName(path);
  if (byName != CaptureKind::Kiss) return byName;
  RegularFile file;
  if (file.Open(path)) return byName;  // the KISS reader says why it cannot be read
  std::string head(4096, '\0');
  // Only the first 4096 bytes are looked at; head shrinks to the count ReadAt returns, so a
  // shorter file gives a shorter head.
  head.resize(file.ReadAt(0, head.data(), head.size()));
  return LooksLikeSatnogsFile(head) ? CaptureKind::Satnogs : byName;
}

bool PathLess(const std::string& a, const std::string& b) {
  const auto folded = std::lexicographical_compare_three_way(
      a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Fold(x) <=> Fold(y); });
  if (folded != 0) return folded < 0;
  // Names equal but for case, such as "A.kiss" and "a.kiss", fall to byte order, where capitals
  // come first.
  return a < b;
}

std::vector<std::string> SortedPaths(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end(), PathLess);
  return paths;
}

BatchOutcome ReadBatch(const std::vector<std::string>& sortedPaths, FrameDecoder& decoder,
                       std::string& currentFile, const BatchSteps& steps) {
  BatchOutcome outcome;
  const int files = static_cast<int>(sortedPaths.size());
  for (int k = 0; k < files; ++k) {
    const std::string& path = sortedPaths[static_cast<size_t>(k)];
    currentFile = path;
    if (steps.fileStarting) steps.fileStarting(path);
    ProgressReport progress(steps.progress, k + 1, files);
    if (!progress.Report(0)) {
      outcome.cancelled = true;
      return outcome;
    }
    const CaptureKind kind = steps.kindOf ? steps.kindOf(path) : KindByNameAndContent(path);
    switch (kind) {
      case CaptureKind::ServerLog: outcome.files.push_back(ReadServerLog(path, decoder, progress)); break;
      case CaptureKind::Satnogs: outcome.files.push_back(ReadSatnogsFile(path, decoder, progress)); break;
      default: outcome.files.push_back(ReadKissFile(path, decoder, progress)); break;
    }
    const FileSummary& file = outcome.files.back();
    if (file.cancelled) {
      outcome.cancelled = true;
      return outcome;
    }
    // A KISS file that fails part-way is kept and the batch goes on; server logs and SatNOGS files
    // never stop the batch here.
    if (kind == CaptureKind::Kiss && !file.read && !file.failedPartWay) {
      outcome.stopped = true;
      outcome.failedPath = path;
      outcome.error = file.error;
      return outcome;
    }
    if (steps.afterFile) steps.afterFile();
  }
  return outcome;
}

}  // namespace kestavon
