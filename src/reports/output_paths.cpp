/*
 * Turns the current input file's path into the report, CSV and snapshot paths by splitting it at
 * its last "/" and replacing only the file name's extension, so the folder part is copied
 * unchanged. OutputPathFor and SnapshotPngPath keep that folder. SnapshotBmpPath moves the name
 * under imagePath behind the "kestavon_" prefix.
 */
#include "reports/output_paths.h"

namespace kestavon {
namespace {

constexpr std::string_view kSnapshotPrefix = "kestavon_";

// Position just after the last folder separator: where the file name starts.
size_t NameStart(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The file name with its extension (from the last ".") replaced by extension.
std::string ReplaceExtension(std::string_view name, std::string_view extension) {
  // A name beginning with "." such as ".run" has its dot at 0, so only the extension is left.
  const size_t dot = name.find_last_of('.');
  std::string result(name.substr(0, dot));  // npos keeps the whole name
  result += extension;
  return result;
}

std::string RemoveAll(std::string_view text, std::string_view what) {
  std::string result;
  size_t from = 0;
  // Matches do not overlap and are scanned left to right: "kestavon_kestavon_x" loses both copies
  // and becomes "x".
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
    result += text.substr(from, at - from);
    from = at + what.size();
  }
  result += text.substr(from);
  return result;
}

}  // namespace

std::string OutputPathFor(std::string_view currentFile, std::string_view extension) {
  // An empty result tells callers there is no input file to name the output after.
  if (currentFile.empty()) return {};
  const size_t start = NameStart(currentFile);
  return std::string(currentFile.substr(0, start)) +
         ReplaceExtension(currentFile.substr(start), extension);
}

std::string SnapshotBmpPath(std::string_view imagePath, std::string_view currentFile) {
  // Example: imagePath "/home/u/pics/" and currentFile "/d/kestavon_run.kss" give
  // "/home/u/pics/kestavon_run.bmp", not "kestavon_kestavon_run.bmp".
  const std::string name = RemoveAll(currentFile.substr(NameStart(currentFile)), kSnapshotPrefix);
  std::string path(imagePath);
  path += kSnapshotPrefix;
  path += ReplaceExtension(name, ".bmp");
  return path;
}

std::string SnapshotPngPath(std::string_view bmpPath) {
  const size_t start = NameStart(bmpPath);
  return std::string(bmpPath.substr(0, start)) + ReplaceExtension(bmpPath.substr(start), ".png");
}

}  // namespace kestavon
