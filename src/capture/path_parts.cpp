/*
 * Splits a path into its folder and its last component. Both first drop trailing separators,
 * keeping a lone "/", and then split at the last remaining slash.
 */
#include "capture/path_parts.h"

namespace kestavon {
namespace {

std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string FolderPart(std::string_view path) {
  const std::string_view trimmed = WithoutTrailingSeparators(path);
  const size_t slash = trimmed.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  // Backs over a run of slashes, so "a//b" gives "a" and "//b" gives "/".
  size_t end = slash;
  while (end > 0 && trimmed[end - 1] == '/') --end;
  return end == 0 ? "/" : std::string(trimmed.substr(0, end));
}

std::string LastComponent(std::string_view path) {
  const std::string_view trimmed = WithoutTrailingSeparators(path);
  const size_t slash = trimmed.find_last_of('/');
  return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

}  // namespace kestavon
