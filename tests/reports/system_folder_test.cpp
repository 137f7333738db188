#include "reports/system_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace kestavon {
namespace {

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
  for (const auto& c : cases) EXPECT_EQ(IsSystemFolder(c.folder), c.system) << c.folder;
}

}  // namespace
}  // namespace kestavon
