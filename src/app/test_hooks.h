// Test hooks: every way a test or a benchmark changes what a shipped program
// does, in one place. Each is an environment variable that only tests and
// benchmarks set; none changes what a program writes, and no user needs one.
//
//   KESTAVON_ARCHIVE_COMMIT_MS=N  `kestavon archive add` commits every N
//                                 milliseconds (1 to 1000) instead of about
//                                 once a second, so a test that kills it at
//                                 random moments meets many small
//                                 transactions (tests/archive).
//   KESTAVON_FORWARD_BACKOFF_MS=N forwarding (`kestavon forward`, --forward) waits N milliseconds
//                                 times the failures after a failed try
//                                 (1 to 60000) instead of 5 s and more, and
//   KESTAVON_FORWARD_TIMEOUT_MS=N gives a request up after N milliseconds
//                                 (1 to 30000), so that a test of many
//                                 failing requests ends in seconds
//                                 (tests/forward).
//   KESTAVON_SATNOGS_SPACING_MS=N `kestavon archive fetch` asks the
//                                 database every N milliseconds (1 to
//                                 60000) instead of every 10 s, so a test
//                                 of many pages ends in seconds
//                                 (tests/forward).
//   KESTAVON_QUIT_WHEN_SHOWN      kestavon-viewer ends once its window is
//                                 shown and the files it was given are read
//                                 (bench/startup_bench.sh, tests/app).
//
// A new hook gets its line here and its field below, and is read nowhere
// else.
#pragma once

#include <chrono>
#include <optional>

namespace kestavon {

struct TestHooks {
  std::optional<std::chrono::milliseconds> archiveCommitInterval;
  std::optional<std::chrono::milliseconds> forwardBackOffStep;
  std::optional<std::chrono::milliseconds> forwardTimeout;
  std::optional<std::chrono::milliseconds> satnogsRequestSpacing;
  bool quitWhenShown = false;
};

// The hooks the environment sets, read when asked.
TestHooks TestHooksFromEnvironment();

}  // namespace kestavon
