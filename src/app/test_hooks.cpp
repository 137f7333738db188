/*
 * Reads the test hooks from the environment on every call. A variable that is set gives its hook,
 * clamped to the range the header names.
 */
#include "app/test_hooks.h"

#include <algorithm>
#include <cstdlib>

namespace kestavon {

TestHooks TestHooksFromEnvironment() {
  TestHooks hooks;
  if (const char* interval = std::getenv("KESTAVON_ARCHIVE_COMMIT_MS"); interval != nullptr) {
    // std::atol gives 0 for text that is no number, which the clamp raises to 1 ms; "5000" becomes
    // 1000.
    hooks.archiveCommitInterval = std::chrono::milliseconds(std::clamp(std::atol(interval), 1L, 1000L));
  }
  if (const char* step = std::getenv("KESTAVON_FORWARD_BACKOFF_MS"); step != nullptr) {
    hooks.forwardBackOffStep = std::chrono::milliseconds(std::clamp(std::atol(step), 1L, 60000L));
  }
  if (const char* timeout = std::getenv("KESTAVON_FORWARD_TIMEOUT_MS"); timeout != nullptr) {
    hooks.forwardTimeout = std::chrono::milliseconds(std::clamp(std::atol(timeout), 1L, 30000L));
  }
  if (const char* spacing = std::getenv("KESTAVON_SATNOGS_SPACING_MS"); spacing != nullptr) {
    hooks.satnogsRequestSpacing = std::chrono::milliseconds(std::clamp(std::atol(spacing), 1L, 60000L));
  }
  // The variable counts when set to any value, even an empty one.
  hooks.quitWhenShown = std::getenv("KESTAVON_QUIT_WHEN_SHOWN") != nullptr;
  return hooks;
}

}  // namespace kestavon
