/*
 * Table-checks IsSystemFolder on a set of paths, and checks how UserConfigFolder picks a
 * configuration folder. UserConfigFolder gets its two values as arguments, so the tests never
 * touch the real environment.
 */
#include "reports/system_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace kestavon {
namespace {

// The rows show matching by whole path components, not by text prefix: "/usrdata" and "/optical"
// are not system folders, while "/usr" and "/opt/kestavon/bin" are. A libexec/kestavon path counts
// under any prefix, but "kestavon-old" does not. Relative and empty paths never count.
TEST(SystemFolderTest, SystemAndInstalledFoldersAreKnownAndOthersAreNot) {
  const struct {
    const char* folder;
    bool system;
  } cases[] = {
      {"/usr/bin", true},
      {"/usr/local/bin/", true},
      {"/usr", true},
      {"/bin", true},
      {"/sbin", true},
      {"/lib", true},
      {"/lib64/x", true},
      {"/libx32", true},
      {"/opt/kestavon/bin", true},
      {"/etc", true},
      {"/boot", true},
      {"/", true},
      {"//", true},
      {"/usr/libexec/kestavon", true},
      {"/home/me/kestavon/libexec/kestavon", true},  // an installation under a prefix of its own
      {"/home/me/kestavon/libexec/kestavon/", true},
      {"/home/me/build/src/app", false},
      {"/home/me/usr/bin", false},
      {"/home/me/libexec/kestavon-old", false},
      {"/usrdata/tools", false},
      {"/optical", false},
      {"/binaries", false},
      {"/srv/kestavon", false},
      {"/tmp", false},
      {"usr/bin", false},  // relative
      {"", false},
  };
  // Streaming the folder names the failing row, since the loop has no per-case test name.
  for (const auto& c : cases) EXPECT_EQ(IsSystemFolder(c.folder), c.system) << c.folder;
}

struct ConfigFolderCase {
  const char* name;
  const char* xdgConfigHome;  // null: not set
  const char* home;
  // An empty string means no folder could be chosen.
  std::string folder;
};

void PrintTo(const ConfigFolderCase& c, std::ostream* out) { *out << c.name; }

class UserConfigFolderTest : public ::testing::TestWithParam<ConfigFolderCase> {};

TEST_P(UserConfigFolderTest, FollowsTheEnvironment) {
  EXPECT_EQ(UserConfigFolder(GetParam().xdgConfigHome, GetParam().home), GetParam().folder);
}

// An absolute, non-empty first value wins. An unset, empty or relative one falls back to the home
// folder plus "/.config". Without a usable home folder the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Environment, UserConfigFolderTest,
    ::testing::Values(ConfigFolderCase{"XdgConfigHomeWins", "/srv/cfg", "/home/ana", "/srv/cfg"},
                      ConfigFolderCase{"UnsetMeansHomeConfig", nullptr, "/home/ana", "/home/ana/.config"},
                      ConfigFolderCase{"EmptyMeansHomeConfig", "", "/home/ana", "/home/ana/.config"},
                      ConfigFolderCase{"RelativeIsPassedOver", "cfg", "/home/ana", "/home/ana/.config"},
                      ConfigFolderCase{"NoHomeNoFolder", nullptr, nullptr, ""},
                      ConfigFolderCase{"EmptyHomeNoFolder", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestavon
