#include "reports/system_folder.h"

#include <array>

namespace kestavon {

bool IsSystemFolder(std::string_view folder) {
  if (folder.empty() || folder.front() != '/') return false;
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder == "/") return true;
  // The installed window program's own folder (see companion_program.cpp).
  constexpr std::string_view kInstalled = "/libexec/kestavon";
  if (folder.size() >= kInstalled.size() && folder.substr(folder.size() - kInstalled.size()) == kInstalled) return true;
  std::string_view first = folder.substr(1);
  first = first.substr(0, first.find('/'));
  constexpr std::array<std::string_view, 6> kSystem = {"usr", "bin", "sbin", "opt", "etc", "boot"};
  for (const std::string_view name : kSystem) {
    if (first == name) return true;
  }
  return first.substr(0, 3) == "lib";
}

std::string UserConfigFolder(const char* xdgConfigHome, const char* home) {
  // A relative XDG_CONFIG_HOME is not valid and is passed over, as every
  // desktop program does.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return xdgConfigHome;
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config";
  return {};
}

}  // namespace kestavon
