#include "capture/read_ahead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/temp_folder.h"

namespace kestavon {
namespace {

class ReadAheadTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(size_t size) {
    const std::string path = (dir_ / ("f" + std::to_string(size))).string();
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251 == 0 ? 0xC0 : i % 253);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return path;
  }

  std::filesystem::path dir_ = test::MakeTempFolder("kestavon-ahead-");
};

// Small files are read on the caller's thread, larger ones ahead on a thread
// of their own; either way the blocks join to the file, in order, each with
// the map of its own bytes, and the end stays the end.
TEST_F(ReadAheadTest, BlocksJoinToTheFileWithTheirMaps) {
  const MarkerBytes markers{0xC0, 0xDB};
  const size_t threadFrom = static_cast<size_t>(ReadAhead::kThreadFrom);
  for (const size_t size : {size_t{0}, size_t{1}, kReadBlockSize, threadFrom, threadFrom + 1,
                            3 * threadFrom + 17}) {
    const std::string path = Write(size);
    std::vector<char> expected(size);
    std::ifstream(path, std::ios::binary).read(expected.data(), static_cast<std::streamsize>(size));

    RegularFile file;
    ASSERT_FALSE(file.Open(path));
    ReadAhead blocks(file, markers);
    std::vector<char> joined;
    for (ReadAhead::Block block = blocks.Next(); !block.empty(); block = blocks.Next()) {
      std::vector<uint64_t> marks(MarkWords(block.bytes.size()));
      MarkBytes(block.bytes.data(), block.bytes.size(), markers, marks.data());
      ASSERT_NE(block.marks, nullptr);
      EXPECT_TRUE(std::equal(marks.begin(), marks.end(), block.marks)) << size;
      joined.insert(joined.end(), block.bytes.begin(), block.bytes.end());
    }
    EXPECT_EQ(joined, expected) << size;
    EXPECT_TRUE(blocks.Next().empty());
    EXPECT_FALSE(file.ReadError());
  }
}

// A caller that stops early (the user ended the load) ends the reading
// thread with it, whatever the thread was doing.
TEST_F(ReadAheadTest, StoppingEarlyEndsTheThread) {
  const std::string path = Write(8 * static_cast<size_t>(ReadAhead::kThreadFrom));
  for (int taken = 0; taken < 4; ++taken) {
    RegularFile file;
    ASSERT_FALSE(file.Open(path));
    ReadAhead blocks(file);
    for (int i = 0; i < taken; ++i) EXPECT_EQ(blocks.Next().bytes.size(), kReadBlockSize);
  }
}

}  // namespace
}  // namespace kestavon
