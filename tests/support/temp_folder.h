// A new, empty folder of the test's own under the system's temporary folder.
// Made by mkdtemp, so tests run in parallel, or two runs of the suite at
// once, never share or remove each other's files.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace kestavon::test {

inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make a folder " + pattern);
  }
  return pattern;
}

}  // namespace kestavon::test
