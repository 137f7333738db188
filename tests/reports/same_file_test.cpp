#include "reports/same_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "reports/test_files.h"

namespace kestavon {
namespace {

namespace fs = std::filesystem;

// Names that lead to one file must be seen as one, whatever their spelling,
// including files that do not exist yet; names that lead to different files
// must not, however alike their text.
TEST(SameFileTest, NamesAreComparedAsTheKernelResolvesThem) {
  testing::TempFolder folder;
  fs::create_directories(folder.File("real/sub"));
  testing::WriteBytes(folder.File("x.kss"), "the other capture");
  testing::WriteBytes(folder.File("real/x.kss"), "capture");
  fs::create_directory_symlink(folder.File("real/sub"), folder.File("link"));
  fs::create_symlink(folder.File("real/x.kss"), folder.File("alias.kss"));
  fs::create_hard_link(folder.File("real/x.kss"), folder.File("second.kss"));
  fs::create_symlink(folder.File("real/planned.kss"), folder.File("dangling.kss"));
  fs::create_symlink(folder.File("loop"), folder.File("loop"));
  const fs::path previous = fs::current_path();
  ASSERT_EQ(::chdir(folder.File("").c_str()), 0);

  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      // existing files: any spelling, symbolic and hard links
      {folder.File("real/x.kss"), "real/x.kss", true},
      {"link/../x.kss", "real/x.kss", true},
      {"link/../x.kss", "x.kss", false},
      {"./real//sub/../x.kss", "alias.kss", true},
      {"second.kss", "real/x.kss", true},
      {"x.kss", "real/x.kss", false},
      // files that do not exist yet: the same folder and the same last name
      {"new.kss", "./new.kss", true},
      {"new.kss", folder.File("new.kss"), true},
      {"link/../new.kss", "real/new.kss", true},
      {"link/../new.kss", "new.kss", false},
      {"new.kss", "new.kss.jsonl", false},
      {"real/new.kss/", "real/new.kss", true},
      // a dangling link is the file it would make
      {"dangling.kss", "real/planned.kss", true},
      {"dangling.kss", "real/other.kss", false},
      // unreachable folders and link loops are compared as given
      {"gone/a.kss", "gone/a.kss", true},
      {"gone/a.kss", "gone/../a.kss", false},
      {"loop", "loop", true},
      {"loop", "x.kss", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
  fs::current_path(previous);
}

// Standard output redirected into an input is that input, under any of its
// names; a pipe, and a file of another name, are not.
TEST(SameFileTest, ADescriptorIsTheFileItWritesTo) {
  testing::TempFolder folder;
  testing::WriteBytes(folder.File("a.kss"), "capture");
  testing::WriteBytes(folder.File("b.kss"), "the other capture");
  fs::create_hard_link(folder.File("a.kss"), folder.File("second.kss"));
  const int appended = ::open(folder.File("second.kss").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appended, 0);
  EXPECT_TRUE(DescriptorIsAnyOf(appended, {folder.File("b.kss"), folder.File("a.kss")}));
  EXPECT_FALSE(DescriptorIsAnyOf(appended, {folder.File("b.kss")}));
  EXPECT_FALSE(DescriptorIsAnyOf(appended, {}));
  ::close(appended);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  EXPECT_FALSE(DescriptorIsAnyOf(pipe[1], {folder.File("a.kss")}));
  ::close(pipe[0]);
  ::close(pipe[1]);
}

}  // namespace
}  // namespace kestavon
