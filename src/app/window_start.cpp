/*
 * Picks the reader for each input file and makes the file arguments absolute against the working
 * folder.
 */
#include "app/window_start.h"

namespace kestavon {

CaptureKind ReaderFor(ForcedReader forced, const std::string& path) {
  switch (forced) {
    case ForcedReader::Kiss: return CaptureKind::Kiss;
    case ForcedReader::ServerLog: return CaptureKind::ServerLog;
    case ForcedReader::None: break;
  }
  // With no reader forced, the file's name decides.
  return KindByName(path);
}

std::vector<std::string> FullPaths(const std::vector<std::string>& files, const std::string& workingFolder) {
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    if (!file.empty() && file.front() == '/') {
      paths.push_back(file);
    } else if (!workingFolder.empty() && workingFolder.back() == '/') {
      paths.push_back(workingFolder + file);
    } else {
      paths.push_back(workingFolder + "/" + file);
    }
  }
  return paths;
}

}  // namespace kestavon
