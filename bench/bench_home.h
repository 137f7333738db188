// A bench's own home: HOME and the XDG folders in a fresh temporary folder,
// removed when the bench ends, so that no bench reads or writes the settings,
// limits file, archive, recent batches or pictures of the user who runs it.
// Made first thing in main (before any QApplication, which reads them once),
// or as a file-scope object where the bench library owns main.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestavon::bench {

class OwnHome {
 public:
  OwnHome() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "kestavon_bench_home_XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "bench: cannot make a home of its own in the temporary folder\n");
      std::exit(1);
    }
    root_ = pattern;
    Set("HOME", "home");
    Set("XDG_CONFIG_HOME", "config");
    Set("XDG_DATA_HOME", "data");
    Set("XDG_CACHE_HOME", "cache");
    Set("XDG_STATE_HOME", "state");
    Set("XDG_RUNTIME_DIR", "runtime");
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all, error);
  }
  ~OwnHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  OwnHome(const OwnHome&) = delete;
  OwnHome& operator=(const OwnHome&) = delete;

 private:
  void Set(const char* name, const char* folder) {
    const std::filesystem::path path = root_ / folder;
    std::error_code ignored;
    std::filesystem::create_directory(path, ignored);
    ::setenv(name, path.c_str(), 1);
  }

  std::filesystem::path root_;
};

}  // namespace kestavon::bench
