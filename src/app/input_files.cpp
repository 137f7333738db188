#include "app/input_files.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace kestavon {
namespace {

// The components of a path, without empty and "." steps; ".." kept.
std::vector<std::string> Steps(const std::string& path) {
  std::vector<std::string> steps;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    std::string step = path.substr(from, slash - from);
    if (!step.empty() && step != ".") steps.push_back(std::move(step));
    from = slash + 1;
  }
  return steps;
}

std::string Joined(const std::vector<std::string>& steps, size_t from, size_t to, std::string path) {
  for (size_t i = from; i < to; ++i) {
    if (path.empty() || path.back() != '/') path += '/';
    path += steps[i];
  }
  return path.empty() ? "/" : path;
}

// An absolute path as the kernel would take it. Only "." and empty steps go
// as text: a ".." after a symbolic link leads to the link target's parent,
// not back to where the link stands, so the part up to the last ".." is
// resolved on disk. Where that part cannot be resolved, the text stays as
// it is and opening it fails as it would have.
std::string KernelPath(const std::string& absolute) {
  const std::vector<std::string> steps = Steps(absolute);
  size_t lastUp = steps.size();
  for (size_t i = steps.size(); i-- > 0;) {
    if (steps[i] == "..") {
      lastUp = i;
      break;
    }
  }
  if (lastUp == steps.size()) return Joined(steps, 0, steps.size(), "");
  const std::string upTo = Joined(steps, 0, lastUp + 1, "");
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(upTo.c_str(), nullptr), &std::free);
  if (!resolved) return absolute;
  return Joined(steps, lastUp + 1, steps.size(), resolved.get());
}

}  // namespace

CaptureKind ReaderFor(ForcedReader forced, const std::string& path) {
  switch (forced) {
    case ForcedReader::Kiss: return CaptureKind::Kiss;
    case ForcedReader::ServerLog: return CaptureKind::ServerLog;
    case ForcedReader::Satnogs: return CaptureKind::Satnogs;
    case ForcedReader::None: break;
  }
  return KindByNameAndContent(path);
}

std::vector<std::string> FullPaths(const std::vector<std::string>& files, const std::string& workingFolder) {
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    std::string full = file;
    // An empty name is no name at all, not the working folder's: opening it
    // fails with "No such file or directory".
    if (file.empty() || (file.front() != '/' && workingFolder.empty())) {
      // No name for the working folder (it was removed): the name stays
      // relative, to be opened where the program runs and nowhere else.
      paths.push_back(file);
      continue;
    }
    if (file.front() != '/') {
      full = (!workingFolder.empty() && workingFolder.back() == '/') ? workingFolder + file
                                                                      : workingFolder + "/" + file;
    }
    std::string path = KernelPath(full);
    // "a.kss/" and "a.kss/." name a folder, which the kernel refuses for a
    // file: the name keeps a final slash, and opening it fails as it should.
    const std::string last = full.substr(full.find_last_of('/') + 1);
    if ((last.empty() || last == ".") && path.back() != '/') path += '/';
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace kestavon
