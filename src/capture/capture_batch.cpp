#include "capture/capture_batch.h"

#include <algorithm>
#include <cctype>

#include "capture/kiss_reader.h"
#include "capture/server_log_reader.h"

namespace kestavon {
namespace {

unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

CaptureKind KindByName(const std::string& path) {
  if (path.size() >= 4) {
    const std::string tail = path.substr(path.size() - 4);
    if (tail[0] == '.' && Fold(tail[1]) == 'l' && Fold(tail[2]) == 'o' && Fold(tail[3]) == 'g') {
      return CaptureKind::ServerLog;
    }
  }
  return CaptureKind::Kiss;
}

bool PathLess(const std::string& a, const std::string& b) {
  const auto folded = std::lexicographical_compare_three_way(
      a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Fold(x) <=> Fold(y); });
  if (folded != 0) return folded < 0;
  return a < b;
}

std::vector<std::string> SortedPaths(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end(), PathLess);
  return paths;
}

BatchOutcome ReadBatch(const std::vector<std::string>& sortedPaths, LoadContext& ctx,
                       std::string& currentFile, const BatchSteps& steps) {
  BatchOutcome outcome;
  const auto cancel = [&] {
    ctx.window.SetBusyPointer(false);
    outcome.cancelled = true;
    return outcome;
  };
  for (const std::string& path : sortedPaths) {
    currentFile = path;
    ctx.window.ShowStatus(path);
    if (!ctx.window.ProcessPendingEvents()) return cancel();
    const CaptureKind kind = steps.kindOf ? steps.kindOf(path) : KindByName(path);
    outcome.files.push_back(kind == CaptureKind::Kiss ? ReadKissFile(path, ctx) : ReadServerLog(path, ctx));
    const FileSummary& file = outcome.files.back();
    if (file.cancelled) return cancel();
    if (kind == CaptureKind::Kiss && !file.read && !file.failedPartWay) {
      ctx.window.SetBusyPointer(false);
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
