// The test hooks as the environment sets them, and nothing without them.
#include "app/test_hooks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace kestavon {
namespace {

// With all four variables unset, every hook stays an empty optional, so none of them overrides
// normal behaviour.
TEST(TestHooks, NoneWithoutTheirVariables) {
  ::unsetenv("KESTAVON_ARCHIVE_COMMIT_MS");
  ::unsetenv("KESTAVON_QUIT_WHEN_SHOWN");
  ::unsetenv("KESTAVON_FORWARD_BACKOFF_MS");
  ::unsetenv("KESTAVON_FORWARD_TIMEOUT_MS");
  const TestHooks hooks = TestHooksFromEnvironment();
  EXPECT_FALSE(hooks.archiveCommitInterval);
  EXPECT_FALSE(hooks.forwardBackOffStep);
  EXPECT_FALSE(hooks.forwardTimeout);
  EXPECT_FALSE(hooks.quitWhenShown);
}

TEST(TestHooks, CommitIntervalIsKeptBetweenOneMillisecondAndOneSecond) {
  struct Case {
    const char* value;
    long milliseconds;
  };
  // Values are clamped to 1 to 1000 ms: 0 and -5 become 1, 5000 becomes 1000, and text that is not
  // a number still sets the hook, at 1 ms, rather than leaving it absent.
  const Case cases[] = {{"20", 20}, {"0", 1}, {"-5", 1}, {"5000", 1000}, {"not a number", 1}};
  for (const Case& c : cases) {
    ::setenv("KESTAVON_ARCHIVE_COMMIT_MS", c.value, 1);
    const std::optional<std::chrono::milliseconds> interval = TestHooksFromEnvironment().archiveCommitInterval;
    ASSERT_TRUE(interval) << c.value;
    EXPECT_EQ(interval->count(), c.milliseconds) << c.value;
  }
  ::unsetenv("KESTAVON_ARCHIVE_COMMIT_MS");
}

TEST(TestHooks, ForwardingWaitsAreKeptWithinTheirBounds) {
  struct Case {
    const char* variable;
    const char* value;
    long milliseconds;
  };
  // The back-off step is clamped to 1 to 60000 ms and the timeout to 1 to 30000 ms, so 99999
  // becomes 60000 and 60000 becomes 30000.
  const Case cases[] = {{"KESTAVON_FORWARD_BACKOFF_MS", "20", 20},     {"KESTAVON_FORWARD_BACKOFF_MS", "0", 1},
                        {"KESTAVON_FORWARD_BACKOFF_MS", "99999", 60000}, {"KESTAVON_FORWARD_TIMEOUT_MS", "400", 400},
                        {"KESTAVON_FORWARD_TIMEOUT_MS", "-1", 1},       {"KESTAVON_FORWARD_TIMEOUT_MS", "60000", 30000}};
  for (const Case& c : cases) {
    ::setenv(c.variable, c.value, 1);
    const TestHooks hooks = TestHooksFromEnvironment();
    // This binds to whichever hook the case's variable sets, and each variable is unset after its
    // case.
    const auto& wait = std::string(c.variable) == "KESTAVON_FORWARD_BACKOFF_MS" ? hooks.forwardBackOffStep
                                                                                  : hooks.forwardTimeout;
    ASSERT_TRUE(wait) << c.variable << "=" << c.value;
    EXPECT_EQ(wait->count(), c.milliseconds) << c.variable << "=" << c.value;
    ::unsetenv(c.variable);
  }
}

// The hook is set when the variable merely exists, so even an empty value counts.
TEST(TestHooks, QuitWhenShownIsSetByTheVariableWhateverItsValue) {
  ::setenv("KESTAVON_QUIT_WHEN_SHOWN", "", 1);
  EXPECT_TRUE(TestHooksFromEnvironment().quitWhenShown);
  ::unsetenv("KESTAVON_QUIT_WHEN_SHOWN");
}

}  // namespace
}  // namespace kestavon
