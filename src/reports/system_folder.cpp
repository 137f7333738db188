/*
 * Decides whether an absolute folder belongs to the system or an installation by its first
 * component or its ending. Also finds the user's home and configuration folders, taking the
 * environment first and the password database second. SettleHomeVariable writes a home found in
 * the database back into HOME, so later lookups through the environment see it.
 */
#include "reports/system_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace kestavon {

bool IsSystemFolder(std::string_view folder) {
  if (folder.empty() || folder.front() != '/') return false;
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder == "/") return true;
  // The installed window program's own folder (see companion_program.cpp).
  constexpr std::string_view kInstalled = "/libexec/kestavon";
  // A text suffix test: any prefix before "/libexec/kestavon" matches.
  if (folder.size() >= kInstalled.size() && folder.substr(folder.size() - kInstalled.size()) == kInstalled) return true;
  // The first component: "/usr/share" gives "usr".
  std::string_view first = folder.substr(1);
  first = first.substr(0, first.find('/'));
  constexpr std::array<std::string_view, 6> kSystem = {"usr", "bin", "sbin", "opt", "etc", "boot"};
  for (const std::string_view name : kSystem) {
    if (first == name) return true;
  }
  // Covers lib, lib32 and lib64, and any other first component starting with those letters.
  return first.substr(0, 3) == "lib";
}

std::string UserHomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit; 16384 bytes is used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A lookup error, no entry for the user, or an entry without a home all give an empty result.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

void SettleHomeVariable() {
  // A non-empty HOME is left as it is.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return;
  const std::string home = UserHomeFolder();
  // The overwrite flag also replaces a HOME that is set but empty.
  if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
}

std::string UserConfigFolder(const char* xdgConfigHome, const char* home) {
  // A relative XDG_CONFIG_HOME is not valid and is passed over, as every
  // desktop program does.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return xdgConfigHome;
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config";
  return {};
}

}  // namespace kestavon
