#include "app/input_files.h"

#include <filesystem>

namespace kestavon {

CaptureKind ReaderFor(ForcedReader forced, const std::string& path) {
  switch (forced) {
    case ForcedReader::Kiss: return CaptureKind::Kiss;
    case ForcedReader::ServerLog: return CaptureKind::ServerLog;
    case ForcedReader::None: break;
  }
  return KindByName(path);
}

std::vector<std::string> FullPaths(const std::vector<std::string>& files, const std::string& workingFolder) {
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    std::string full = file;
    if (file.empty() || file.front() != '/') {
      full = (!workingFolder.empty() && workingFolder.back() == '/') ? workingFolder + file
                                                                      : workingFolder + "/" + file;
    }
    paths.push_back(std::filesystem::path(full).lexically_normal().string());
  }
  return paths;
}

}  // namespace kestavon
