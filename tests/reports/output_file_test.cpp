#include "reports/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "test_files.h"

namespace kestavon {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A write call that lets `budget` bytes through, then fails as a full disk
// does.
WriteCall FailingAfter(size_t budget) {
  return [budget](int fd, const void* data, size_t size) mutable -> long {
    if (budget == 0) {
      errno = ENOSPC;
      return -1;
    }
    const size_t now = std::min(size, budget);
    budget -= now;
    return ::write(fd, data, now);
  };
}

const std::string kEarlier = "earlier good file\r\n";

TEST(OutputFileTest, ReplacesTheTargetWholeAndLeavesNothingElse) {
  testing::TempFolder folder;
  const std::string target = folder.File("pass1.csv");
  testing::WriteBytes(target, kEarlier + std::string(100000, 'x'));
  ::chmod(target.c_str(), 0640);

  const std::string big(200000, 'b');  // larger than one buffer
  const OutputResult result = WriteOutputFile(target, {}, [&big](OutputFile& file) {
    file.Write("head;");
    file.Write(big);
    file.Write("tail\r\n");
  });

  ASSERT_TRUE(result.ok()) << result.StatusText();
  EXPECT_EQ(testing::ReadBytes(target), "head;" + big + "tail\r\n");
  EXPECT_EQ(Names(folder.File("")), std::set<std::string>{"pass1.csv"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions carry over
}

TEST(OutputFileTest, WriteFailingPartWayKeepsTheEarlierFile) {
  // Fails at once, inside the first buffer's write, and after the first
  // buffer reached the disk.
  for (const size_t budget : {size_t{0}, size_t{10}, size_t{70000}}) {
    SCOPED_TRACE(budget);
    testing::TempFolder folder;
    const std::string target = folder.File("pass1.csv");
    testing::WriteBytes(target, kEarlier);

    const OutputResult result = WriteOutputFile(
        target, {}, [](OutputFile& file) { file.Write(std::string(150000, 'n')); }, FailingAfter(budget));

    EXPECT_EQ(result.outcome, OutputOutcome::NotWritten);
    EXPECT_EQ(result.StatusText(), target + " could not be written: No space left on device");
    EXPECT_EQ(testing::ReadBytes(target), kEarlier);
    EXPECT_EQ(Names(folder.File("")), std::set<std::string>{"pass1.csv"});
  }
}

TEST(OutputFileTest, NothingAppearsWhenTheWriteStopsBeforeCommit) {
  testing::TempFolder folder;
  const std::string target = folder.File("new.jsonl");
  const std::string kept = folder.File("kept.jsonl");
  testing::WriteBytes(kept, kEarlier);
  {
    OutputFile unfinished(target);
    OutputFile alsoUnfinished(kept);
    EXPECT_TRUE(unfinished.Write("{\"list\":"));
    EXPECT_TRUE(alsoUnfinished.Write("{\"list\":"));
  }  // abandoned, as when an exception or an early return leaves the writer

  // A process killed in the middle of a write.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OutputFile file(kept);
    file.Write(std::string(200000, 'k'));
    ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(Names(folder.File("")), std::set<std::string>{"kept.jsonl"});
  EXPECT_EQ(testing::ReadBytes(kept), kEarlier);
}

TEST(OutputFileTest, LinksAndOtherKindsOfTarget) {
  testing::TempFolder folder;
  // A link to the output: the file it points to is replaced, the link stays.
  fs::create_directory(folder.File("real"));
  testing::WriteBytes(folder.File("real/day1.csv"), kEarlier);
  fs::create_symlink(folder.File("real/day1.csv"), folder.File("day1.csv"));
  ASSERT_TRUE(WriteOutputFile(folder.File("day1.csv"), {}, [](OutputFile& f) { f.Write("new"); }).ok());
  EXPECT_TRUE(fs::is_symlink(folder.File("day1.csv")));
  EXPECT_EQ(testing::ReadBytes(folder.File("real/day1.csv")), "new");
  EXPECT_EQ(Names(folder.File("real")), std::set<std::string>{"day1.csv"});

  // A device is written in place; nothing is created beside it.
  const std::set<std::string> devices = Names("/dev");
  EXPECT_TRUE(WriteOutputFile("/dev/null", {}, [](OutputFile& f) { f.Write("gone"); }).ok());
  EXPECT_EQ(Names("/dev"), devices);
  const OutputResult full = WriteOutputFile("/dev/full", {}, [](OutputFile& f) { f.Write("x"); });
  EXPECT_EQ(full.StatusText(), "/dev/full could not be written: No space left on device");

  // A FIFO nobody reads fails at once instead of waiting for a reader.
  ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);
  const OutputResult fifo = WriteOutputFile(folder.File("pipe"), {}, [](OutputFile& f) { f.Write("x"); });
  EXPECT_EQ(fifo.error, std::errc::no_such_device_or_address);

  // A folder where the file should go.
  fs::create_directory(folder.File("taken.tlm"));
  EXPECT_EQ(WriteOutputFile(folder.File("taken.tlm"), {}, [](OutputFile&) {}).StatusText(),
            folder.File("taken.tlm") + " could not be written: Is a directory");

  // A name ending in "/" is a folder's name: never the file before the "/".
  testing::WriteBytes(folder.File("kept.kss"), kEarlier);
  fs::create_symlink("kept.kss/", folder.File("slash.jsonl"));
  fs::create_symlink("nowhere/x.jsonl", folder.File("dangling.jsonl"));
  const struct {
    std::string target;
    std::errc error;
  } folderNames[] = {
      {folder.File("kept.kss/"), std::errc::not_a_directory},
      {folder.File("kept.kss//"), std::errc::not_a_directory},
      {folder.File("new.csv/"), std::errc::is_a_directory},
      {folder.File("taken.tlm/"), std::errc::is_a_directory},
      {folder.File("slash.jsonl"), std::errc::not_a_directory},
      // a link into a folder that is not there: the link stays a link
      {folder.File("dangling.jsonl"), std::errc::no_such_file_or_directory},
  };
  for (const auto& [target, error] : folderNames) {
    SCOPED_TRACE(target);
    const OutputResult result = WriteOutputFile(target, {}, [](OutputFile& f) { f.Write("new"); });
    EXPECT_EQ(result.error, error) << result.StatusText();
  }
  EXPECT_EQ(testing::ReadBytes(folder.File("kept.kss")), kEarlier);
  EXPECT_FALSE(fs::exists(folder.File("new.csv")));
  EXPECT_TRUE(fs::is_symlink(folder.File("dangling.jsonl")));
}

TEST(OutputFileTest, StandardOutputFailureIsTold) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  {
    OutputFile out(fd);
    out.Write("{\"sensor_count\":0}\n");
    EXPECT_EQ(out.Commit(), std::errc::no_space_on_device);
  }
  EXPECT_NE(::fcntl(fd, F_GETFD), -1);  // a descriptor it was given stays open
  ::close(fd);
}

// Drain hands the bytes so far on at once (a live run's lines), yet the
// target is still replaced only by Commit, and a failure is told at Drain.
TEST(OutputFileTest, DrainHandsTheBytesOnWithoutPuttingTheFileInPlace) {
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
  {
    OutputFile out(pipeFds[1]);
    ASSERT_TRUE(out.Write("{\"list\":\"sensor\"}\n"));
    char buffer[64];
    EXPECT_EQ(::read(pipeFds[0], buffer, sizeof buffer), -1);  // still buffered
    ASSERT_TRUE(out.Drain());
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "{\"list\":\"sensor\"}\n");
    EXPECT_TRUE(out.Drain());  // nothing left: nothing written, still fine
    EXPECT_EQ(::read(pipeFds[0], buffer, sizeof buffer), -1);
  }
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);

  testing::TempFolder folder;
  const std::string target = folder.File("live.jsonl");
  testing::WriteBytes(target, kEarlier);
  {
    OutputFile file(target);
    ASSERT_TRUE(file.Write("line 1\n"));
    ASSERT_TRUE(file.Drain());
    EXPECT_EQ(testing::ReadBytes(target), kEarlier);
    ASSERT_TRUE(file.Write("line 2\n"));
    ASSERT_TRUE(file.Drain());
    EXPECT_EQ(file.Commit(), std::error_code());
  }
  EXPECT_EQ(testing::ReadBytes(target), "line 1\nline 2\n");
  EXPECT_EQ(Names(folder.File("")), std::set<std::string>{"live.jsonl"});

  OutputFile full("/dev/full");
  ASSERT_TRUE(full.Write("x"));
  EXPECT_FALSE(full.Drain());
  EXPECT_EQ(full.error(), std::errc::no_space_on_device);
  EXPECT_FALSE(full.Write("y"));
}

TEST(OutputFileTest, NeverReplacesAnInputInAnyForm) {
  testing::TempFolder folder;
  const std::string input = folder.File("x.kss");
  testing::WriteBytes(input, "capture bytes");
  fs::create_symlink(input, folder.File("link.jsonl"));
  fs::create_hard_link(input, folder.File("hard.csv"));
  fs::create_directory(folder.File("sub"));
  const std::vector<std::string> inputs = {folder.File("other.kss"), input};

  for (const std::string& target : {input, folder.File("link.jsonl"), folder.File("hard.csv"),
                                    folder.File("sub/../x.kss")}) {
    SCOPED_TRACE(target);
    const OutputResult result = WriteOutputFile(target, inputs, [](OutputFile& f) { f.Write("x"); });
    EXPECT_EQ(result.outcome, OutputOutcome::IsInputFile);
    EXPECT_EQ(result.StatusText(), target + " is the input file and was not overwritten");
  }
  EXPECT_EQ(testing::ReadBytes(input), "capture bytes");
  EXPECT_TRUE(fs::is_symlink(folder.File("link.jsonl")));
  EXPECT_TRUE(WriteOutputFile(folder.File("x.csv"), inputs, [](OutputFile& f) { f.Write("x"); }).ok());
}

// A name of up to 255 bytes is legal, however long the temporary name beside
// it would be; one longer fails before anything is written.
TEST(OutputFileTest, NamesUpToTheLimitAreWrittenAndLongerOnesFailAtOnce) {
  testing::TempFolder folder;
  for (const size_t length : {size_t{229}, size_t{230}, size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string target = folder.File(std::string(length - 4, 'n') + ".csv");
    testing::WriteBytes(target, kEarlier);
    const OutputResult result = WriteOutputFile(target, {}, [](OutputFile& f) { f.Write("new"); });
    EXPECT_TRUE(result.ok()) << result.StatusText();
    EXPECT_EQ(testing::ReadBytes(target), "new");
    fs::remove(target);
  }
  OutputFile tooLong(folder.File(std::string(256, 'n')));
  EXPECT_EQ(tooLong.error(), std::errc::filename_too_long);
  EXPECT_EQ(Names(folder.File("")), std::set<std::string>{});
}

// What a killed run left is removed by the next output into the folder once
// it is a minute old; a file of another name, another kind, or one that a
// running writer holds, stays.
TEST(OutputFileTest, StaleTemporaryFilesOfKilledRunsAreRemoved) {
  testing::TempFolder folder;
  const auto make = [&folder](const std::string& name, int ageSeconds) {
    testing::WriteBytes(folder.File(name), "left behind");
    const struct timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
    ::utimensat(AT_FDCWD, folder.File(name).c_str(), times, 0);
  };
  make(".pass1.csv.kestavon-k3j9x0a1zq.part", 120);                // removed
  make("." + std::string(229, 'n') + ".kestavon-0123456789.part", 3600);  // removed: a long target's
  make(".pass1.csv.kestavon-fresh00000.part", 10);   // a run may still be writing it
  make(".pass1.csv.kestavon-K3J9X0A1ZQ.part", 120);  // not our naming
  make(".pass1.csv.kestavon-k3j9x0a1z.part", 120);
  make(".pass1.csv.kestavonk3j9x0a1zq.part", 120);
  make("pass1.csv.kestavon-k3j9x0a1zq.part", 120);
  make("..kestavon-k3j9x0a1zq.part", 120);
  // Another program's temporary file of the same shape but without our mark
  // stays, however old and large.
  make(".big.bin.zzzzzzzzzz.part", 3600);
  make(".notes.part", 120);
  make(".held.csv.kestavon-heldheldhe.part", 120);
  fs::create_hard_link(folder.File(".notes.part"), folder.File(".notes.csv.kestavon-abcdefghij.part"));
  fs::create_directory(folder.File(".dir.csv.kestavon-abcdefghij.part"));
  fs::create_symlink(folder.File(".notes.part"), folder.File(".link.csv.kestavon-abcdefghij.part"));
  const int held = ::open(folder.File(".held.csv.kestavon-heldheldhe.part").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(WriteOutputFile(folder.File("pass1.csv"), {}, [](OutputFile& f) { f.Write("x"); }).ok());

  EXPECT_EQ(Names(folder.File("")),
            (std::set<std::string>{"pass1.csv", ".pass1.csv.kestavon-fresh00000.part",
                                   ".pass1.csv.kestavon-K3J9X0A1ZQ.part", ".pass1.csv.kestavon-k3j9x0a1z.part",
                                   ".pass1.csv.kestavonk3j9x0a1zq.part", "pass1.csv.kestavon-k3j9x0a1zq.part",
                                   "..kestavon-k3j9x0a1zq.part", ".big.bin.zzzzzzzzzz.part", ".notes.part",
                                   ".held.csv.kestavon-heldheldhe.part", ".notes.csv.kestavon-abcdefghij.part",
                                   ".dir.csv.kestavon-abcdefghij.part", ".link.csv.kestavon-abcdefghij.part"}));
  ::close(held);
}

}  // namespace
}  // namespace kestavon
