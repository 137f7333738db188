#include "app/test_hooks.h"

#include <algorithm>
#include <cstdlib>

namespace kestavon {

TestHooks TestHooksFromEnvironment() {
  TestHooks hooks;
  if (const char* interval = std::getenv("KESTAVON_ARCHIVE_COMMIT_MS"); interval != nullptr) {
    hooks.archiveCommitInterval = std::chrono::milliseconds(std::clamp(std::atol(interval), 1L, 1000L));
  }
  hooks.quitWhenShown = std::getenv("KESTAVON_QUIT_WHEN_SHOWN") != nullptr;
  return hooks;
}

}  // namespace kestavon
