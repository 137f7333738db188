#include "capture/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "capture/kiss_reader.h"
#include "capture/server_log_reader.h"
#include "support/frames.h"
#include "support/load_fixture.h"
#include "support/bad_block.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

using test::bytesBeforeBadBlock;
using test::ReadUpToBadBlock;

namespace fs = std::filesystem;

class InputFileTest : public test::LoadFixture {
 protected:
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_ = test::MakeTempFolder("kestavon-input-");
};

// Each of these would hang the program, never end, or read nonsense; none
// may be read, and both readers must say why.
TEST_F(InputFileTest, OnlyRegularFilesAreRead) {
  const fs::path fifo = dir_ / "no-writer.kss";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path loop = dir_ / "loop.kss";
  fs::create_symlink(loop, loop);
  struct Case {
    std::string path;
    std::error_code error;
  };
  const std::vector<Case> cases = {
      {dir_.string(), InputError::NotRegularFile},
      {fifo.string(), InputError::NotRegularFile},
      {"/dev/zero", InputError::NotRegularFile},
      {"/dev/null", InputError::NotRegularFile},
      {(dir_ / "missing.kss").string(), std::make_error_code(std::errc::no_such_file_or_directory)},
      {loop.string(), std::make_error_code(std::errc::too_many_symbolic_link_levels)},
  };
  for (const Case& c : cases) {
    RegularFile file;
    EXPECT_EQ(file.Open(c.path), c.error) << c.path;
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0u) << c.path;  // nothing is open

    const FileSummary kiss = ReadKissFile(c.path, ctx);
    EXPECT_FALSE(kiss.read) << c.path;
    EXPECT_EQ(kiss.error, c.error) << c.path;
    const FileSummary log = ReadServerLog(c.path, ctx);
    EXPECT_FALSE(log.read) << c.path;
    EXPECT_EQ(log.error, c.error) << c.path;
  }
  EXPECT_EQ(make_error_code(InputError::NotRegularFile).message(), "not a regular file");
  EXPECT_TRUE(window.lineCounters.empty());
  EXPECT_EQ(state.FrameLen, 0);
}

TEST_F(InputFileTest, ASymlinkToARegularFileIsReadThroughIt) {
  const fs::path target = dir_ / "pass.kss";
  const test::Bytes bytes = test::Kiss(test::SensorFrame());
  std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  const fs::path link = dir_ / "link.kss";
  fs::create_symlink(target, link);
  RegularFile file;
  ASSERT_FALSE(file.Open(link.string()));
  std::vector<char> buffer(bytes.size() + 10);
  EXPECT_EQ(file.Read(buffer.data(), buffer.size()), bytes.size());
  EXPECT_EQ(file.Read(buffer.data(), buffer.size()), 0u);
  EXPECT_FALSE(file.ReadError());
}

class BadBlockTest : public InputFileTest {
 protected:
  void SetUp() override { previous_ = ReplaceReadCall(ReadUpToBadBlock); }
  void TearDown() override {
    ReplaceReadCall(previous_);
    InputFileTest::TearDown();
  }
  ReadCall previous_ = nullptr;
};

// A read error after the open is a failure of the file, never its end: the
// frames before it stay, the frame it cut is not decoded, and the summary
// says why. Small files are read on the caller's thread, large ones ahead on
// a thread of their own; both must pass the error on.
TEST_F(BadBlockTest, AReadErrorPartWayIsAFailureThatKeepsTheFramesBeforeIt) {
  const test::Bytes kissFrame = test::Kiss(test::SensorFrame());
  std::string logLine = test::LogLine("2016-04-03 14:05:09", test::SensorFrame()) + "\n";
  struct Case {
    CaptureKind kind;
    long long frames;
  };
  for (const Case c : {Case{CaptureKind::Kiss, 40}, Case{CaptureKind::Kiss, 8000},
                       Case{CaptureKind::ServerLog, 40}, Case{CaptureKind::ServerLog, 3000}}) {
    const std::string one = c.kind == CaptureKind::Kiss ? std::string(kissFrame.begin(), kissFrame.end()) : logLine;
    std::string bytes;
    for (long long i = 0; i < c.frames; ++i) bytes += one;
    const fs::path path = dir_ / (c.kind == CaptureKind::Kiss ? "bad.kss" : "bad.log");
    std::ofstream(path, std::ios::binary) << bytes;
    // The bad block starts in the middle of a frame.
    const long long whole = c.frames / 2 + 3;
    bytesBeforeBadBlock = whole * static_cast<long long>(one.size()) + static_cast<long long>(one.size() / 2);

    TelemetryState fresh;
    state = fresh;
    const FileSummary summary =
        c.kind == CaptureKind::Kiss ? ReadKissFile(path.string(), ctx) : ReadServerLog(path.string(), ctx);
    SCOPED_TRACE(path.string() + " with " + std::to_string(c.frames) + " frames");
    EXPECT_FALSE(summary.read);
    EXPECT_TRUE(summary.failedPartWay);
    EXPECT_EQ(summary.error, std::make_error_code(std::errc::io_error));
    EXPECT_EQ(summary.frames.sensor, whole);
    EXPECT_EQ(state.SensorCount, whole);
    EXPECT_EQ(summary.path, path.string());
  }
}

}  // namespace
}  // namespace kestavon
