// The one door to an archive: a file's path goes to the SQLite engine, a
// PostgreSQL address to a server (refused until this build has that engine),
// and the files an archive occupies are known before it is opened.
#include "archive_open/open_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "archive_open/batch_archiver.h"
#include "support/temp_folder.h"

namespace kestavon::test {
namespace {

namespace fs = std::filesystem;

class OpenArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempFolder("open-archive-");
    ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

TEST_F(OpenArchiveTest, AServerAddressIsRefusedWithoutItsPasswordAndOccupiesNoFile) {
  for (const char* address : {"postgresql://kestavon:s3cret@localhost/mission", "postgres://localhost/mission",
                              "postgresql:///mission?host=/run/postgresql&password=s3cret"}) {
    for (const archive::OpenMode mode : {archive::OpenMode::Adding, archive::OpenMode::Reading}) {
      std::unique_ptr<archive::ArchiveStore> store;
      const archive::Status status = archive::OpenArchive(address, mode, store);
      EXPECT_FALSE(status.ok()) << address;
      EXPECT_EQ(store, nullptr);
      EXPECT_NE(status.error.find("cannot open an archive on a PostgreSQL server"), std::string::npos) << status.error;
      EXPECT_EQ(status.error.find("s3cret"), std::string::npos) << status.error;
    }
    EXPECT_TRUE(archive::ArchiveFilesAt(address).empty()) << address;
  }
  EXPECT_FALSE(fs::exists(folder_ / "data"));
}

TEST_F(OpenArchiveTest, APathIsAFileEvenOneSpelledLikeAnAddress) {
  // ./NAME is a file whatever NAME looks like.
  fs::create_directories(folder_ / "postgresql:");
  const fs::path was = fs::current_path();
  fs::current_path(folder_);
  const std::string spelled = "./postgresql://mission";
  std::unique_ptr<archive::ArchiveStore> store;
  const archive::Status status = archive::OpenArchive(spelled, archive::OpenMode::Adding, store);
  long long bytes = 0;
  const bool sized = status.ok() && store->Size(bytes).ok();
  const std::vector<std::string> files{spelled, spelled + "-wal", spelled + "-shm"};
  const std::vector<std::string> occupied = store ? store->Files() : std::vector<std::string>{};
  const std::vector<std::string> before = archive::ArchiveFilesAt(spelled);
  std::error_code noWal;
  const uintmax_t wal = fs::file_size(spelled + "-wal", noWal);
  const long long onDisk = sized ? static_cast<long long>(fs::file_size(spelled) + (noWal ? 0 : wal)) : -1;
  store.reset();
  fs::current_path(was);
  ASSERT_TRUE(status.ok()) << status.error;
  EXPECT_EQ(occupied, files);
  EXPECT_EQ(before, files);
  EXPECT_TRUE(fs::is_regular_file(folder_ / "postgresql:" / "mission"));
  EXPECT_TRUE(sized);
  EXPECT_EQ(bytes, onDisk);
}

TEST_F(OpenArchiveTest, TheDefaultArchivesFolderIsMadeForAddingOnly) {
  const fs::path made = folder_ / "data" / "kestavon";
  std::unique_ptr<archive::ArchiveStore> store;
  const archive::Status reading = archive::OpenArchive(archive::DefaultArchivePath(), archive::OpenMode::Reading, store);
  EXPECT_NE(reading.error.find("no archive there"), std::string::npos) << reading.error;
  EXPECT_FALSE(fs::exists(made));
  ASSERT_TRUE(archive::OpenArchive(archive::DefaultArchivePath(), archive::OpenMode::Adding, store).ok());
  EXPECT_TRUE(fs::is_regular_file(made / "archive.sqlite"));
  // Another path in a missing folder is not made: a typing mistake is said.
  const std::string elsewhere = (folder_ / "typo" / "archive.sqlite").string();
  EXPECT_FALSE(archive::OpenArchive(elsewhere, archive::OpenMode::Adding, store).ok());
  EXPECT_FALSE(fs::exists(folder_ / "typo"));
}

}  // namespace
}  // namespace kestavon::test
