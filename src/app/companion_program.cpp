/*
 * Finds a companion executable and runs it in this process's place. OwnPath gets the program's
 * real path, and FindCompanionProgram looks for the named program beside it, then in
 * ../libexec/kestavon. StartCompanionProgram then replaces the process image through execv,
 * keeping the arguments but putting the real path in argv[0]. Only a failure returns, as a message
 * for the caller to print.
 */
#include "app/companion_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

namespace kestavon {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// This program's real path: from the kernel, or, without /proc, from how it
// was called.
std::string OwnPath(const char* argv0) {
  char path[PATH_MAX];
  // readlink does not terminate the buffer, so the returned size gives the length.
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (size > 0) return std::string(path, static_cast<size_t>(size));
  // A name without a slash was found through PATH and cannot be resolved from the working
  // directory.
  if (argv0 != nullptr && std::strchr(argv0, '/') != nullptr && ::realpath(argv0, path) != nullptr) return path;
  return {};
}

}  // namespace

std::string FindCompanionProgram(const std::string& ownPath, const std::string& name) {
  const size_t slash = ownPath.find_last_of('/');
  if (slash == std::string::npos) return {};
  const std::string folder = ownPath.substr(0, slash + 1);
  // The folder beside the program is tried before ../libexec/kestavon.
  for (const std::string& candidate : {folder + name, folder + "../libexec/kestavon/" + name}) {
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

std::string StartCompanionProgram(char** argv, const CompanionProgram& program) {
  const std::string own = OwnPath(argv[0]);
  const std::string path = FindCompanionProgram(own, program.name);
  if (path.empty()) {
    return std::string(program.what) + " " + program.name + " is neither beside " + own +
           " nor in ../libexec/kestavon";
  }
  std::string self = own;
  // self must outlive the execv call, because argv[0] points into it.
  argv[0] = self.data();
  ::execv(path.c_str(), argv);
  // execv returns only when it fails, and errno then holds the reason.
  return "cannot start " + path + ": " + std::generic_category().message(errno);
}

}  // namespace kestavon
