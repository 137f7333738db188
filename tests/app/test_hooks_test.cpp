// The test hooks as the environment sets them, and nothing without them.
#include "app/test_hooks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

namespace kestavon {
namespace {

TEST(TestHooks, NoneWithoutTheirVariables) {
  ::unsetenv("KESTAVON_ARCHIVE_COMMIT_MS");
  ::unsetenv("KESTAVON_QUIT_WHEN_SHOWN");
  const TestHooks hooks = TestHooksFromEnvironment();
  EXPECT_FALSE(hooks.archiveCommitInterval);
  EXPECT_FALSE(hooks.quitWhenShown);
}

TEST(TestHooks, CommitIntervalIsKeptBetweenOneMillisecondAndOneSecond) {
  struct Case {
    const char* value;
    long milliseconds;
  };
  const Case cases[] = {{"20", 20}, {"0", 1}, {"-5", 1}, {"5000", 1000}, {"not a number", 1}};
  for (const Case& c : cases) {
    ::setenv("KESTAVON_ARCHIVE_COMMIT_MS", c.value, 1);
    const std::optional<std::chrono::milliseconds> interval = TestHooksFromEnvironment().archiveCommitInterval;
    ASSERT_TRUE(interval) << c.value;
    EXPECT_EQ(interval->count(), c.milliseconds) << c.value;
  }
  ::unsetenv("KESTAVON_ARCHIVE_COMMIT_MS");
}

TEST(TestHooks, QuitWhenShownIsSetByTheVariableWhateverItsValue) {
  ::setenv("KESTAVON_QUIT_WHEN_SHOWN", "", 1);
  EXPECT_TRUE(TestHooksFromEnvironment().quitWhenShown);
  ::unsetenv("KESTAVON_QUIT_WHEN_SHOWN");
}

}  // namespace
}  // namespace kestavon
