// The command line against bad inputs, colliding outputs, failing writes and
// a second run at the same time: every failure is said, exits 1, and no
// earlier file or input is harmed.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cli_folder_test.h"
#include "support/frames.h"

namespace {

namespace fs = std::filesystem;
namespace test = kestavon::test;

// Stands in every output that exists before a run. A failed run must leave it byte for byte, which
// the tests check after each failure.
const std::string kEarlier = "earlier good export\r\n";

// Copies the byte container into a std::string so captures can be written to files and compared
// with what Slurp returns.
std::string Text(const test::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Binary mode keeps the bytes exactly, and an empty string makes an empty file. The temporary
// stream is closed at the end of the statement, so the file is complete before the next line reads
// or runs on it.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// `count` sensor frames with changing values after one timestamp frame.
std::string Capture(int count) {
  test::Bytes bytes = test::Kiss(test::TimestampFrame("2016-04-03 12:30:15"));
  for (int i = 0; i < count; ++i) {
    // Every sensor frame carries the same six time fields; only the two values set below differ.
    test::Bytes frame = test::SensorFrame({16, 4, 3, 12, 30, 15});
    // The two values change with i (for i = 3 they are 21 and -3), so no two frames of one capture
    // are alike.
    test::PutLE(frame, 24, static_cast<int16_t>(i * 7));
    test::PutLE(frame, 34, static_cast<int16_t>(-i));
    const test::Bytes kiss = test::Kiss(frame);
    bytes.insert(bytes.end(), kiss.begin(), kiss.end());
  }
  // Capture is deterministic, so a test can compare a file with a fresh Capture(n) of the same n.
  return Text(bytes);
}

// Names in `folder` that a writer could have left behind: hidden files.
std::vector<std::string> HiddenFiles(const fs::path& folder) {
  std::vector<std::string> hidden;
  // Walks subfolders too and keeps bare names, so a test compares the result with an empty vector.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name.front() == '.') hidden.push_back(name);
  }
  return hidden;
}

class CliSafetyTest : public test::CliFolderTest {
 protected:
  // The full path as the program prints it in its messages.
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
};

TEST_F(CliSafetyTest, BadInputsAreNamedAndHarmNothing) {
  struct Case {
    const char* name;
    // Makes the bad input in the folder; returns its name.
    std::function<std::string(const fs::path&)> make;
    int status;
    std::vector<std::string> messages;  // each must appear on stderr; "@" is the folder
  };
  // Three sensor frames, which the "sensor_count":3 check after each case relies on.
  const std::string good = Capture(3);
  // A name of 300 characters is longer than the file system accepts, giving File name too long.
  const std::string longName = std::string(300, 'n') + ".kss";
  const Case cases[] = {
      {"missing", [](const fs::path&) { return std::string("day1.lgo"); }, 1,
       {"kestavon: cannot open @/day1.lgo: No such file or directory; the batch stops here\n",
        "kestavon: @/day1.csv was not written: a file of the batch could not be read\n",
        "kestavon: @/day1.tlm was not written: a file of the batch could not be read\n"}},
      // a log that cannot be read: the batch goes on
      {"missing log", [](const fs::path&) { return std::string("day1.log"); }, 1,
       {"kestavon: cannot open @/day1.log: No such file or directory\n", "@/day1.csv was not written"}},
      {"folder",
       [](const fs::path& folder) {
         // A folder under the capture's name cannot be read as a file. The message after the colon
         // is not checked.
         fs::create_directory(folder / "day1.kss");
         return std::string("day1.kss");
       },
       1, {"kestavon: cannot open @/day1.kss: ", "@/day1.csv was not written"}},
      {"symlink loop",
       [](const fs::path& folder) {
         // The link points at its own name, so resolving it never ends.
         fs::create_symlink("day1.kss", folder / "day1.kss");
         return std::string("day1.kss");
       },
       1, {"kestavon: cannot open @/day1.kss: Too many levels of symbolic links"}},
      {"over-long name",
       [&longName](const fs::path&) { return longName; }, 1,
       {"kestavon: cannot open @/" + longName + ": File name too long"}},
      {"empty",
       [](const fs::path& folder) {
         // The empty capture is the one case that succeeds: status 0 and both reports written.
         WriteBytes(folder / "day1.kss", "");
         return std::string("day1.kss");
       },
       0, {"@/day1.csv has been written\n", "@/day1.tlm has been written\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so nothing left by one case affects the next.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    WriteBytes(folder_ / "a.kss", good);
    // Earlier outputs under the names the bad input would give its CSV and TLM; a failed run must
    // not touch them.
    WriteBytes(folder_ / "day1.csv", kEarlier);
    WriteBytes(folder_ / "day1.tlm", kEarlier);
    // The bad name sorts after a.kss, and files are read in order of their paths, so the good file
    // is always read first.
    const std::string bad = c.make(folder_);

    const test::CliResult run = Run({"--csv", "--tlm", "--jsonl", "out.jsonl", "a.kss", bad});

    EXPECT_EQ(run.status, c.status) << run.err;
    for (std::string message : c.messages) {
      // Each message holds one "@", replaced by the folder's path.
      message.replace(message.find('@'), 1, folder_.string());
      EXPECT_NE(run.err.find(message), std::string::npos) << message << "\nin:\n" << run.err;
    }
    // No case may change the good input.
    EXPECT_EQ(test::Slurp(folder_ / "a.kss"), good);
    // Only a failed run must keep the earlier reports; the empty case replaces them.
    if (c.status != 0) {
      EXPECT_EQ(test::Slurp(folder_ / "day1.csv"), kEarlier);
      EXPECT_EQ(test::Slurp(folder_ / "day1.tlm"), kEarlier);
    }
    // --jsonl still writes what was read: the good file came first.
    EXPECT_NE(test::Slurp(folder_ / "out.jsonl").find("\"sensor_count\":3"), std::string::npos);
    // No run may leave a hidden file behind, whatever it wrote or refused.
    EXPECT_EQ(HiddenFiles(folder_), std::vector<std::string>{});
  }
}

TEST_F(CliSafetyTest, NonUtf8NamesWorkEndToEnd) {
  const std::string name = "p\xE4ss.kss";  // Latin-1, not valid UTF-8
  WriteBytes(folder_ / name, Capture(2));

  // "-" sends the JSON Lines to standard output, which run.out holds.
  const test::CliResult run = Run({"--csv", "--tlm", "--jsonl", "-", name});

  ASSERT_EQ(run.status, 0) << run.err;
  // Messages and output names carry the name's raw bytes; the outputs take the input's stem with
  // its byte.
  EXPECT_NE(run.err.find(Path("p\xE4ss.csv") + " has been written\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(Path("p\xE4ss.tlm") + " has been written\n"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(folder_ / "p\xE4ss.csv"));
  EXPECT_TRUE(fs::exists(folder_ / "p\xE4ss.tlm"));
  EXPECT_NE(run.out.find("\"sensor_count\":2"), std::string::npos);
}

TEST_F(CliSafetyTest, NoOutputReplacesAnyInput) {
  struct Case {
    std::vector<std::string> arguments;
    std::string refused;  // the output named in the refusal
  };
  const Case cases[] = {
      // the CSV of the last file is the first input
      {{"--kiss", "--csv", "x.csv", "x.kss"}, "@/x.csv"},
      {{"--tlm", "v.tlm", "v.xyz"}, "@/v.tlm"},
      // JSON Lines over the only, the first, the last input
      {{"--jsonl", "z.kss", "z.kss"}, "z.kss"},
      {{"--jsonl", "a.kss", "a.kss", "b.kss"}, "a.kss"},
      {{"--jsonl", "b.kss", "a.kss", "b.kss"}, "b.kss"},
      // through a link and a second name of the same file
      {{"--jsonl", "link.jsonl", "a.kss"}, "link.jsonl"},
      {{"--csv", "h.kss", "x.kss"}, "@/x.csv"},
  };
  // Every name any case uses as an input. Each gets its own content, so an overwrite of any of
  // them shows.
  const std::vector<std::string> inputs = {"x.csv", "x.kss", "v.tlm", "v.xyz", "z.kss", "a.kss", "b.kss",
                                           "h.kss"};
  for (const Case& c : cases) {
    std::string refused = c.refused;
    if (refused[0] == '@') refused.replace(0, 1, folder_.string());
    SCOPED_TRACE(refused);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // One frame plus the file's own name makes each file's content unique.
    for (const std::string& input : inputs) WriteBytes(folder_ / input, Capture(1) + input);
    // Writing through this link would change a.kss, which must not happen.
    fs::create_symlink("a.kss", folder_ / "link.jsonl");
    // Only the last case has h.kss second, and only that case needs x.csv to be a second name of
    // h.kss.
    const bool hardLink = c.arguments[1] == "h.kss";
    if (hardLink) {
      fs::remove(folder_ / "x.csv");
      fs::create_hard_link(folder_ / "h.kss", folder_ / "x.csv");  // x.csv is h.kss
    }

    const test::CliResult run = Run(c.arguments);

    // Every case is a refusal, so every run fails.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kestavon: " + refused + " is the input file and was not overwritten\n"),
              std::string::npos)
        << run.err;
    for (const std::string& input : inputs) {
      // After the hard link, x.csv holds h.kss's content, because it is that same file.
      const std::string expected = Capture(1) + (input == "x.csv" && hardLink ? "h.kss" : input);
      EXPECT_EQ(test::Slurp(folder_ / input), expected) << input;
    }
    // The link itself must not be replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.jsonl"));
  }
}

// With link -> real/sub, "link/../x.kss" is real/x.kss, never ./x.kss: the
// run reads the file the kernel opens and protects that one.
TEST_F(CliSafetyTest, DotDotAfterALinkIsTheFileTheKernelOpens) {
  fs::create_directories(folder_ / "real/sub");
  // The link points at real/sub, so link/.. is real.
  fs::create_directory_symlink(folder_ / "real/sub", folder_ / "link");
  WriteBytes(folder_ / "real/x.kss", Capture(2));
  // Two frames against five tell which file the run read.
  WriteBytes(folder_ / "x.kss", Capture(5));

  const test::CliResult csv = Run({"--csv", "--jsonl", "-", "link/../x.kss"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  // A count of 2 shows real/x.kss was read.
  EXPECT_NE(csv.out.find("\"sensor_count\":2,"), std::string::npos) << csv.out;
  // The CSV goes next to the file that was read, not beside ./x.kss.
  EXPECT_TRUE(fs::exists(folder_ / "real/x.csv"));
  EXPECT_FALSE(fs::exists(folder_ / "x.csv"));

  // real/x.kss as the JSON Lines output and link/../x.kss as the input are one file, so the run
  // must refuse.
  const test::CliResult jsonl = Run({"--jsonl", "real/x.kss", "link/../x.kss"});
  EXPECT_EQ(jsonl.status, 1);
  EXPECT_NE(jsonl.err.find("real/x.kss is the input file and was not overwritten"), std::string::npos) << jsonl.err;
  EXPECT_EQ(test::Slurp(folder_ / "real/x.kss"), Capture(2));
  EXPECT_EQ(test::Slurp(folder_ / "x.kss"), Capture(5));
}

TEST_F(CliSafetyTest, StandardOutputThatCannotBeWrittenIsTold) {
  WriteBytes(folder_ / "a.kss", Capture(2));
  struct Case {
    const char* redirection;
    const char* message;
  };
  // ">&-" closes standard output, /dev/full fails every write with no space, and ">>a.kss" points
  // standard output at the input itself.
  for (const Case& c : {Case{">&-", "kestavon: standard output could not be written: Bad file descriptor\n"},
                        Case{">/dev/full", "kestavon: standard output could not be written: No space left on device\n"},
                        Case{">>a.kss", "kestavon: standard output is the input file and was not overwritten\n"}}) {
    SCOPED_TRACE(c.redirection);
    const test::CliResult run = Run({"--jsonl", "-", "a.kss"}, c.redirection);
    EXPECT_EQ(run.status, 1);
    // The whole of stderr is compared, so the failure is the only line said.
    EXPECT_EQ(run.err, c.message);
  }
  // Even the run whose standard output was the input left a.kss as it was.
  EXPECT_EQ(test::Slurp(folder_ / "a.kss"), Capture(2));
}

// Help or version text that went nowhere, and status lines that went
// nowhere, make a run that cannot claim success.
TEST_F(CliSafetyTest, AnyOutputThatCannotBeWrittenIsExitStatusOne) {
  WriteBytes(folder_ / "a.kss", Capture(2));
  struct Case {
    std::vector<std::string> arguments;
    const char* redirection;
    const char* message;
  };
  const Case cases[] = {
      {{"--help"}, ">/dev/full", "kestavon: standard output could not be written: No space left on device\n"},
      {{"--version"}, ">/dev/full", "kestavon: standard output could not be written: No space left on device\n"},
      {{"-h"}, ">&-", "kestavon: standard output could not be written: Bad file descriptor\n"},
      {{"--csv", "a.kss"}, "2>/dev/full", ""},
      {{"archive", "--help"}, ">/dev/full", "kestavon: standard output could not be written\n"},
      {{"archive", "add", "--archive", "a.sqlite", "a.kss"}, "2>/dev/full", ""},
      {{"plot", "--help"}, ">/dev/full", "kestavon plot: standard output could not be written: No space left on device\n"},
      {{"plot", "-h"}, ">&-", "kestavon plot: standard output could not be written: Bad file descriptor\n"},
      {{"plot", "a.kss", "--chart", "0", "--out", "a.svg"}, "2>/dev/full", ""},
      // "a.kss/" is a folder's name, not a second name of the input
      {{"--jsonl", "a.kss/", "a.kss"}, "", "kestavon: a.kss/ could not be written: Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.redirection);
    const test::CliResult run = Run(c.arguments, c.redirection);
    EXPECT_EQ(run.status, 1);
    // An empty message skips the stderr check; the cases that send stderr to /dev/full give
    // nothing to compare.
    if (*c.message != 0) {
      EXPECT_EQ(run.err, c.message);
    }
  }
}

// A host name is shown as file names are: its control characters as \xNN.
// The host is the loopback address with a made-up scope, so the attempts
// are refused at once and nothing leaves the machine; SIGINT ends the run.
TEST_F(CliSafetyTest, AConnectHostNameIsShownWithEscapes) {
  // The third argument runs the program under timeout, which sends SIGINT after 2 seconds and
  // keeps the program's own exit status. The host name holds an escape byte.
  const test::CliResult run =
      Run({"--connect", "[::1%lo\x1b[2J]:1", "--jsonl", "/dev/null"}, "", "timeout --preserve-status -s INT 2");
  EXPECT_EQ(run.status, 1);
  // The escape byte is shown as \x1B in the retry message.
  EXPECT_NE(run.err.find("kestavon: ::1%lo\\x1B[2J:1: Connection refused; trying again in"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("kestavon: could not connect to ::1%lo\\x1B[2J:1: "), std::string::npos) << run.err;
  // No raw escape byte may reach stderr anywhere.
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}

TEST_F(CliSafetyTest, AFullFileSystemLeavesTheEarlierFilesIntact) {
  const fs::path small = folder_ / "small";
  fs::create_directory(small);
  // Without root the mount is not even tried; a failed mount skips the test as well.
  if (::geteuid() != 0 || ::mount("none", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "mounting a small file system needs root";
  }
  // About 720 KB of capture leaves room for the small report but not for
  // the 800 KB CSV or the JSON Lines.
  const std::string capture = Capture(6000);
  WriteBytes(small / "pass.kss", capture);
  // Earlier versions of all three outputs inside the small file system.
  for (const char* name : {"pass.csv", "pass.tlm", "pass.jsonl"}) WriteBytes(small / name, kEarlier);

  // All three outputs go to the small file system: the CSV and TLM beside the input, and the JSON
  // Lines by its path.
  const test::CliResult run =
      Run({"--csv", "--tlm", "--jsonl", (small / "pass.jsonl").string(), (small / "pass.kss").string()});

  EXPECT_EQ(run.status, 1);
  for (const char* name : {"pass.jsonl", "pass.csv"}) {
    EXPECT_NE(run.err.find((small / name).string() + " could not be written: No space left on device\n"),
              std::string::npos)
        << run.err;
    // An output that did not fit leaves its earlier version untouched, not a partial one.
    EXPECT_EQ(test::Slurp(small / name), kEarlier) << name;
  }
  // each output on its own: the report that fits is written
  EXPECT_NE(run.err.find((small / "pass.tlm").string() + " has been written\n"), std::string::npos);
  // The first 26 bytes are the report's heading, showing it was written whole from its start.
  EXPECT_EQ(test::Slurp(small / "pass.tlm").substr(0, 26), "KESTAVON Telemetry Decoder");
  EXPECT_EQ(test::Slurp(small / "pass.kss"), capture);
  // Neither failed write leaves a temporary file in the full file system.
  EXPECT_EQ(HiddenFiles(small), std::vector<std::string>{});
  ::umount(small.c_str());
}

TEST_F(CliSafetyTest, TwoRunsAtOnceLeaveOneCompleteCsv) {
  WriteBytes(folder_ / "pass.kss", Capture(6000));
  // A single run first gives the CSV that every later run must produce.
  ASSERT_EQ(Run({"--csv", "pass.kss"}).status, 0);
  const std::string expected = test::Slurp(folder_ / "pass.csv");
  // A large CSV makes the two runs' writes long enough to overlap.
  ASSERT_GT(expected.size(), 500000u);

  const std::string exe = test::ShellQuote(KESTAVON_EXE);
  // Five rounds, each starting one run in the background and one in the foreground. wait $! waits
  // for the background run and ends the loop with status 1 if it failed.
  const std::string command = "cd " + test::ShellQuote(folder_.string()) + " && for i in 1 2 3 4 5; do " + exe +
                              " --csv pass.kss 2>one.txt & " + exe +
                              " --csv pass.kss 2>two.txt; wait $! || exit 1; done";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The final file is one complete CSV, not a mix of two writes.
  EXPECT_EQ(test::Slurp(folder_ / "pass.csv"), expected);
  const std::string written = Path("pass.csv") + " has been written\n";
  for (const char* err : {"one.txt", "two.txt"}) {
    const std::string text = test::Slurp(folder_ / err);
    // Each run's stderr must end with its "has been written" line. The std::min keeps substr in
    // range when the text is shorter than that line.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), written.size())), written) << err;
  }
  // No run leaves a hidden file behind, even when two write at once.
  EXPECT_EQ(HiddenFiles(folder_), std::vector<std::string>{});
}

TEST_F(CliSafetyTest, HelpVersionAndUsageErrorsNameTheProgramKestavon) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // prefix
    std::string err;  // prefix
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: kestavon [options] FILE...\n", ""},
      {{"--version"}, 0, std::string("kestavon ") + KESTAVON_VERSION + "\n", ""},
      {{"--bogus", "a.kss"}, 2, "", "kestavon: Unknown option 'bogus'.\n\nUsage: kestavon [options] FILE...\n"},
      {{"--kiss", "--log", "--csv", "a.kss"}, 2, "", "kestavon: --kiss and --log cannot be given together\n"},
      {{"--csv"}, 2, "", "kestavon: no input file\n\nUsage: kestavon "},
      {{"-h"}, 0, "Usage: kestavon [options] FILE...\n", ""},
      {{"-hv"}, 0, "Usage: kestavon [options] FILE...\n", ""},
      {{"-v"}, 0, std::string("kestavon ") + KESTAVON_VERSION + "\n", ""},
      // Qt's options are gone with Qt
      {{"--help-all"}, 2, "", "kestavon: Unknown option 'help-all'.\n\nUsage: kestavon [options] FILE...\n"},
      {{"-?"}, 2, "", "kestavon: Unknown option '?'.\n"},
      {{"-x", "a.kss"}, 2, "", "kestavon: Unknown option 'x'.\n"},
      {{"-help"}, 2, "", "kestavon: Unknown options: e, l, p.\n"},
      {{"--bogus", "--zork"}, 2, "", "kestavon: Unknown options: bogus, zork.\n"},
      {{"a.kss", "--jsonl"}, 2, "", "kestavon: Missing value after '--jsonl'.\n\nUsage: kestavon "},
      {{"--csv=1", "a.kss"}, 2, "", "kestavon: Unexpected value after '--csv'.\n"},
      {{"-h=1"}, 2, "", "kestavon: Unexpected value after '-h'.\n"},
      {{"--connect", "localhost:0"}, 2, "", "kestavon: --connect needs HOST:PORT with a port from 1 to 65535\n"},
      {{"--connect", "h:1", "--duration", "1e3s"}, 2, "", "kestavon: --duration needs a number of seconds"},
      // after "--" everything is a file, even "-h"
      {{"--jsonl=-", "--", "-h"}, 1, "", "kestavon: cannot open "},
  };
  for (const Case& c : cases) {
    // The trace shows the first one or two arguments, enough to tell the cases apart.
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    const test::CliResult run = Run(c.arguments);
    EXPECT_EQ(run.status, c.status);
    // Comparing a prefix of the same length means an empty expectation always matches.
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
  }
  // The version output is exactly one line, with nothing after it.
  EXPECT_EQ(Run({"--version"}).out, std::string("kestavon ") + KESTAVON_VERSION + "\n");
  // The manual page is made from this text.
  EXPECT_EQ(Run({"--help"}).out,
            "Usage: kestavon [options] FILE...\n"
            "Decodes Kestavon-1 telemetry from KISS captures (.kss) and server logs (.log).\n"
            "Without an export option the window opens and reads FILE... as one batch.\n"
            "kestavon archive add|info|passes|export|check|fetch|copy works with the mission archive\n"
            "(kestavon archive --help).\n"
            "kestavon plot [--archive PATH | FILE...] --chart LIST [--chart LIST]... [--from T] [--to T]\n"
            "  [--pass N] [--layout FILE] [--size WxH] --out PATH draws charts to a PNG or SVG file\n"
            "  (kestavon plot --help).\n"
            "kestavon forward --to URL [--archive PATH] [--from T] [--until T] [--pass N] sends the archive's\n"
            "  frames to a SiDS server and keeps in the archive which ones it confirmed; --status shows the\n"
            "  outbox (kestavon forward --help).\n"
            "\n"
            "Options:\n"
            "  -h, --help             Displays help on commandline options.\n"
            "  -v, --version          Displays version information.\n"
            "  --kiss                 Read every FILE as a KISS capture.\n"
            "  --log                  Read every FILE as a server log.\n"
            "  --satnogs              Read every FILE as a SatNOGS DB frame file.\n"
            "  --jsonl <PATH>         After reading, write every record and the counts as\n"
            "                         JSON Lines to PATH (- for standard output).\n"
            "  --csv                  After reading, write the CSV file next to the last\n"
            "                         input file.\n"
            "  --tlm                  After reading, write the TLM report next to the last\n"
            "                         input file.\n"
            "  --snapshot <PATH>      Read FILE... into the window without showing it, save\n"
            "                         the window's picture as a PNG to PATH, and exit.\n"
            "  --connect <HOST:PORT>  Decode frames from a TNC's KISS TCP port as they\n"
            "                         arrive, instead of files (with --jsonl, each record as\n"
            "                         soon as it is stored); a path starting with / is a\n"
            "                         serial TNC's device (/dev/ttyACM0).\n"
            "  --baud <RATE>          With --connect and a serial device: its baud rate\n"
            "                         (9600 when not given).\n"
            "  --record <PATH>        With --connect: append every received frame to the\n"
            "                         capture PATH.\n"
            "  --duration <SECONDS>   With --connect: stop after SECONDS (else at SIGINT or\n"
            "                         SIGTERM).\n"
            "  --archive <PATH>       With --connect: add every frame to the mission archive\n"
            "                         PATH.\n"
            "  --station <NAME>       With --archive or the alerts: the receiving station's\n"
            "                         name.\n"
            "  --on-alarm <CMD>       With --connect: run CMD with /bin/sh for each limit\n"
            "                         alarm that rises, the alarm as JSON on its standard\n"
            "                         input and in KESTAVON_ALARM_* variables.\n"
            "  --alert-webhook <URL>  With --connect: POST each limit alarm that rises to\n"
            "                         URL as JSON with a \"text\" line.\n"
            "  --alert-clears         With --on-alarm or --alert-webhook: tell cleared\n"
            "                         alarms too.\n"            "  --forward <URL>        With --connect and --archive: send each frame recorded\n"
            "                         to the SiDS server URL, through the archive's outbox\n"
            "                         (kestavon forward --help).\n"
            "  --share <ADDRESS>      With --connect and --archive: copy each frame recorded\n"
            "                         to the shared archive ADDRESS (postgresql://\xE2\x80\xA6) once\n"
            "                         committed; while it cannot be reached the frames wait\n"
            "                         in the station's archive.\n"
            "  --callsign <CALL>      With --forward: the station's callsign (else\n"
            "                         forward/callsign in kestavon.ini).\n"
            "  --latitude <DEGREES>   With --forward: the station's latitude, decimal\n"
            "                         degrees, south negative.\n"
            "  --longitude <DEGREES>  With --forward: the station's longitude, decimal\n"
            "                         degrees, west negative.\n"
            "  --norad <NUMBER>       With --forward: the satellite's NORAD catalogue\n"
            "                         number.\n"
            "  --limits <FILE>        Yellow and red bounds per channel from FILE instead of\n"
            "                         limits.conf beside the program or in\n"
            "                         ~/.config/kestavon.\n"
            "  --fail-on <LEVEL>      After everything else is written, exit with status 3\n"
            "                         when any channel's alarm reached LEVEL (yellow or red;\n"
            "                         yellow includes red).\n"
            "\n"
            "Arguments:\n"
            "  FILE                   Capture files, read in ascending order of their full\n"
            "                         paths.\n");
}

}  // namespace
