// kestavon plot, run as a user runs it: through kestavon, which starts the
// plot program in its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/cli_runner.h"
#include "support/frames.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

// Gives each test a folder holding day.log. Plot puts "plot" in front of the arguments and runs
// kestavon there.
class PlotCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempFolder("kestavon-plot-cli-");
    // Two passes an hour apart; one power record without a receive time
    // cannot be had from a log, so every line has one.
    std::ofstream log(dir_ / "day.log", std::ios::binary);
    // Pass 0 is stamped at hour 14 and pass 1 at hour 15. Record i gets minute i / 6 and second i
    // * 10 % 60. So i = 0 gives 14:00:00 and i = 19 gives 14:03:10 (and 15:03:10), the range ends
    // the SVG checks expect.
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < 20; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2016-04-03 %02d:%02d:%02d", 14 + pass, i / 6, i * 10 % 60);
        test::Bytes sensor = test::SensorFrame();
        // Raw values 0 to 1900 at offset 24, which the limits test reads as Gyro X from 0 to about
        // 16.6 d/s.
        test::PutLE(sensor, 24, static_cast<int16_t>(i * 100));
        // Each stamp gets one sensor line and one power line.
        log << test::LogLine(stamp, sensor) << "\n" << test::LogLine(stamp, test::PowerFrame()) << "\n";
      }
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The arguments are taken by value, so the insert never touches the caller's vector.
  test::CliResult Plot(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "plot");
    return RunCli(KESTAVON_EXE, arguments, dir_);
  }
  fs::path dir_;
};

TEST_F(PlotCli, WritesAPngOfTheAskedSize) {
  const test::CliResult r = Plot({"day.log", "--chart", "0,1", "--chart", "11", "--size", "800x500", "--out", "p.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Nothing else on standard error: not even kestavon's own prefix.
  EXPECT_EQ(r.err, "kestavon plot: p.png has been written\n");
  const QImage image((dir_ / "p.png").string().c_str());
  EXPECT_EQ(image.size(), QSize(800, 500));
}

TEST_F(PlotCli, WritesAnSvgByItsExtension) {
  const test::CliResult r = Plot({"day.log", "--chart", "0", "--out", "p.SVG"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = test::Slurp(dir_ / "p.SVG");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  // Without --size the picture is 1600 by 900.
  EXPECT_NE(svg.find("viewBox=\"0 0 1600 900\""), std::string::npos);
  EXPECT_NE(svg.find("Gyro X (d/s)"), std::string::npos);
  // Without --from and --to the range runs from the first record of pass 0 to the last record of
  // pass 1.
  EXPECT_NE(svg.find("2016-04-03 14:00:00 \u2013 2016-04-03 15:03:10 UTC"), std::string::npos);
}

TEST_F(PlotCli, FailuresExitOneSayWhyAndWriteNothing) {
  // Channel 30 is outside 0 to 23, so loading this layout must fail.
  std::ofstream(dir_ / "bad.json") << "{\"kestavon_plot_layout\": 1, \"charts\": [{\"channels\": [{\"channel\": 30}]}]}";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Every case must exit 1, print its message and leave no x.png.
  const Case cases[] = {
      {{"day.log", "--chart", "0,24", "--out", "x.png"}, "unknown channel \"24\" in --chart 0,24"},
      {{"day.log", "--chart", "0", "--from", "2017-01-01", "--out", "x.png"}, "no records of the chosen channels"},
      {{"missing.kss", "--chart", "0", "--out", "x.png"}, "cannot read " + (dir_ / "missing.kss").string()},
      {{".", "--chart", "0", "--out", "x.png"}, "cannot read " + dir_.string()},
      {{"day.log", "--layout", "bad.json", "--out", "x.png"}, "channel 30 is not 0 to 23"},
      {{"day.log", "--chart", "0", "--out", "x.bmp"}, "must be a .png or .svg file"},
      {{"--archive", "a.db", "--chart", "0", "--out", "x.png"}, "a.db: no archive there"},
      {{"--archive", "day.log", "--chart", "0", "--out", "x.png"}, "day.log: not an archive of this program"},
      {{"cap.png", "--chart", "0", "--out", "cap.png"}, "cap.png is the input file and was not overwritten"},
  };
  // A KISS capture that happens to be named like a picture.
  {
    // A real KISS capture named cap.png, so the last case can prove the input is never overwritten
    // by the output.
    const test::Bytes bytes = test::Concat(
        {test::Kiss(test::TimestampFrame("2016-04-03 14:00:00")), test::Kiss(test::SensorFrame())});
    std::ofstream(dir_ / "cap.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // These snapshots prove that no failing case changes either input.
  const std::string capture = test::Slurp(dir_ / "cap.png");
  const std::string log = test::Slurp(dir_ / "day.log");
  for (const Case& c : cases) {
    const test::CliResult r = Plot(c.arguments);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "x.png")) << c.message;
  }
  EXPECT_EQ(test::Slurp(dir_ / "day.log"), log);
  EXPECT_EQ(test::Slurp(dir_ / "cap.png"), capture);
}

TEST_F(PlotCli, ALayoutGivesChartsAndRangeAndAChartOptionReplacesItsCharts) {
  // A "to" of null leaves the range open to the end of the data, 15:03:10.
  std::ofstream(dir_ / "l.json") << R"({"kestavon_plot_layout": 1,
      "range": {"from": "2016-04-03 15:00:00", "to": null},
      "charts": [{"channels": [{"channel": 12, "colour": "#ff0000"}]}]})";
  test::CliResult r = Plot({"day.log", "--layout", "l.json", "--out", "l.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string svg = test::Slurp(dir_ / "l.svg");
  EXPECT_NE(svg.find("Abacus Volt (V)"), std::string::npos);
  EXPECT_NE(svg.find("#ff0000"), std::string::npos);
  EXPECT_NE(svg.find("2016-04-03 15:00:00 \u2013 2016-04-03 15:03:10 UTC"), std::string::npos);

  // --chart replaces the layout's charts: CPU Temp is drawn, Abacus Volt is not.
  r = Plot({"day.log", "--layout", "l.json", "--chart", "9", "--out", "l.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  svg = test::Slurp(dir_ / "l.svg");
  EXPECT_NE(svg.find("CPU Temp (C)"), std::string::npos);
  EXPECT_EQ(svg.find("Abacus Volt"), std::string::npos);
}

TEST_F(PlotCli, LimitsAreMarkedFromTheFileARunWouldRead) {
  // Gyro X runs from 0 to about 16.6 d/s: yellow from 10, red from 15.
  std::ofstream(dir_ / "lim.conf") << "# test\n0 - - 10 15\n";
  // The pair is whether the SVG contains #dca000 and whether it contains #c80000, the marks this
  // test expects for the yellow and red limits.
  const auto marks = [](const std::string& svg) {
    return std::make_pair(svg.find("#dca000") != std::string::npos, svg.find("#c80000") != std::string::npos);
  };
  test::CliResult r = Plot({"day.log", "--chart", "0", "--limits", "lim.conf", "--out", "p.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(marks(test::Slurp(dir_ / "p.svg")), std::make_pair(true, true));
  // The user's own limits file, as a run finds it.
  fs::create_directories(dir_ / "config" / "kestavon");
  fs::copy_file(dir_ / "lim.conf", dir_ / "config" / "kestavon" / "limits.conf");
  // With XDG_CONFIG_HOME set, config/kestavon/limits.conf is picked up without --limits.
  r = RunCli(KESTAVON_EXE, {"plot", "day.log", "--chart", "0", "--out", "own.svg"}, dir_, "",
             "XDG_CONFIG_HOME=" + (dir_ / "config").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(marks(test::Slurp(dir_ / "own.svg")), std::make_pair(true, true));
  // A channel without limits: nothing marked.
  r = Plot({"day.log", "--chart", "11", "--limits", "lim.conf", "--out", "p.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(marks(test::Slurp(dir_ / "p.svg")), std::make_pair(false, false));

  // A limits file with an error stops the plot as it stops a run.
  std::ofstream(dir_ / "bad.conf") << "0 - - 10 15\n0 1 2 3 4\n";
  r = Plot({"day.log", "--chart", "0", "--limits", "bad.conf", "--out", "x.svg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bad.conf"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2"), std::string::npos) << r.err;
  r = Plot({"day.log", "--chart", "0", "--limits", "none.conf", "--out", "x.svg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("none.conf: cannot be read"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "x.svg"));
}

TEST_F(PlotCli, TheArchiveIsASourceWholeOrOnePass) {
  // The archive is named a.png so later cases can check that it is never taken for, or replaced
  // by, a picture.
  const test::CliResult add = RunCli(KESTAVON_EXE, {"archive", "add", "--archive", "a.png", "day.log"}, dir_);
  ASSERT_EQ(add.status, 0) << add.err;
  struct Case {
    std::vector<std::string> arguments;
    std::string range;
  };
  const Case cases[] = {
      {{"--archive", "a.png", "--chart", "0,11", "--out", "p.svg"}, "2016-04-03 14:00:00 \u2013 2016-04-03 15:03:10 UTC"},
      {{"--archive", "a.png", "--pass", "2", "--chart", "0", "--out", "p.svg"}, "2016-04-03 15:00:00 \u2013 2016-04-03 15:03:10 UTC"},
      {{"--archive", "a.png", "--from", "2016-04-03 14:01:00", "--to", "2016-04-03 14:02:00", "--chart", "0", "--out", "p.svg"},
       "2016-04-03 14:01:00 \u2013 2016-04-03 14:02:00 UTC"},
  };
  for (const Case& c : cases) {
    const test::CliResult r = Plot(c.arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = test::Slurp(dir_ / "p.svg");
    EXPECT_NE(svg.find(c.range), std::string::npos) << c.range;
    EXPECT_NE(svg.find("Gyro X (d/s)"), std::string::npos);
  }
  // A layout of the archive: its archive and pass.
  std::ofstream(dir_ / "l.json") << R"({"kestavon_plot_layout": 1, "source": {"kind": "archive", "path": "a.png", "pass": 2},
      "charts": [{"channels": [{"channel": 0, "colour": "#ff0000"}]}]})";
  {
    const test::CliResult r = Plot({"--layout", "l.json", "--out", "p.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(test::Slurp(dir_ / "p.svg").find("2016-04-03 15:00:00 \u2013 2016-04-03 15:03:10 UTC"), std::string::npos);
  }
  // Without files and without --archive: the user's own archive.
  fs::create_directories(dir_ / "data" / "kestavon");
  // With XDG_DATA_HOME set, data/kestavon/archive.sqlite is the default archive. Its pass 1 is
  // 14:00:00 to 14:03:10.
  fs::copy_file(dir_ / "a.png", dir_ / "data" / "kestavon" / "archive.sqlite");
  test::CliResult r = RunCli(KESTAVON_EXE, {"plot", "--chart", "1", "--pass", "1", "--out", "own.svg"}, dir_, "",
                             "XDG_DATA_HOME=" + (dir_ / "data").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(test::Slurp(dir_ / "own.svg").find("2016-04-03 14:00:00 \u2013 2016-04-03 14:03:10 UTC"), std::string::npos);

  const std::string archive = test::Slurp(dir_ / "a.png");
  r = Plot({"--archive", "a.png", "--pass", "3", "--chart", "0", "--out", "x.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a.png holds no pass 3 (it holds 2 passes)"), std::string::npos) << r.err;
  r = Plot({"--archive", "a.png", "--from", "2017-01-01", "--chart", "0", "--out", "x.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the archive holds no records of the chosen channels in the range asked"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
  // The picture never replaces the archive.
  r = Plot({"--archive", "a.png", "--chart", "0", "--out", "a.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("was not overwritten"), std::string::npos) << r.err;
  EXPECT_EQ(test::Slurp(dir_ / "a.png"), archive);
}

// kestavon plot in a child process whose address space is limited to
// `bytes`, as `ulimit -v` limits it. The status is -1 when the program was
// killed by a signal.
test::CliResult PlotWithAddressSpace(const fs::path& dir, rlim_t bytes, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {KESTAVON_EXE, "plot"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // argv points into the strings of words, so words must stay alive until execv. Both are built in
  // the parent, leaving the child only system calls before execv.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const fs::path out = dir / "out.txt";
  const fs::path err = dir / "err.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    // Soft and hard limits are equal, so the plot program cannot raise its own limit.
    const rlimit limit{bytes, bytes};
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The output files are opened before chdir, and setrlimit comes last, so the limit applies
    // only to the program that execv starts. Exit codes 120 and 121 mark setup and execv failures,
    // not statuses of the plot.
    if (::chdir(dir.c_str()) != 0 || outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 ||
        ::setrlimit(RLIMIT_AS, &limit) != 0) {
      ::_exit(120);
    }
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  test::CliResult result;
  // A child ended by a signal has no exit status, so it is reported as -1.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = test::Slurp(out);
  result.err = test::Slurp(err);
  // Removing the capture files keeps them out of the FileNames comparison in the memory test.
  fs::remove(out);
  fs::remove(err);
  return result;
}

std::set<std::string> FileNames(const fs::path& dir) {
  std::set<std::string> names;
  // Only the direct entries of the folder, by file name.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Memory that runs out while the batch is read or the picture is drawn ends
// the plot with "out of memory" and status 1, never a crash, and leaves no
// picture and no temporary file; with enough memory the same plot is made.
TEST_F(PlotCli, OutOfMemoryIsSaidAndLeavesNoPicture) {
  // 8000 by 8000 is 64,000,000 pixels, the picture the closing comment puts at 256 MB.
  const std::vector<std::string> arguments = {"day.log", "--chart", "0,1", "--chart", "11", "--size", "8000x8000",
                                              "--out", "big.png"};
  const std::set<std::string> before = FileNames(dir_);
  int outOfMemory = 0;
  // megabytes << 20 turns megabytes into bytes; for example 80 becomes 83,886,080.
  for (const rlim_t megabytes : {80, 100, 150, 250, 400}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const test::CliResult r = PlotWithAddressSpace(dir_, megabytes << 20, arguments);
    // -1 means the program was killed by a signal, that is, it crashed.
    ASSERT_NE(r.status, -1) << "killed by a signal; " << r.err;
    if (r.status == 0) {
      EXPECT_EQ(r.err, "kestavon plot: big.png has been written\n");
      // QImageReader gives the size from the file without decoding the whole picture. The file is
      // then removed so later rounds compare against the starting set of names.
      EXPECT_EQ(QImageReader(QString::fromStdString((dir_ / "big.png").string())).size(), QSize(8000, 8000));
      fs::remove(dir_ / "big.png");
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestavon plot: out of memory\n");
    ++outOfMemory;
    // A failed run must leave the folder as it was: no picture and no temporary file.
    EXPECT_EQ(FileNames(dir_), before);
  }
  // The smaller limits leave too little for a picture of 256 MB.
  EXPECT_GE(outOfMemory, 3);
}

TEST_F(PlotCli, ControlCharactersInNamesAreWrittenAsEscapes) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // Control characters in names are printed as \x and two uppercase hex digits: newline becomes
  // \x0A, ESC becomes \x1B, carriage return becomes \x0D and bell becomes \x07.
  const Case cases[] = {
      {{"day.log", "--chart", "0", "--out", "a\nb.svg"}, 0, "kestavon plot: a\\x0Ab.svg has been written\n"},
      {{"day.log", "--chart", "0", "--out", "a\x1b[2J.bmp"}, 1,
       "kestavon plot: a\\x1B[2J.bmp: the picture must be a .png or .svg file\n"},
      {{"no\x1b[31m.log", "--chart", "0", "--out", "x.svg"}, 1,
       "kestavon plot: cannot read " + dir_.string() + "/no\\x1B[31m.log: No such file or directory\n"},
      {{"--archive", "no\ra.db", "--chart", "0", "--out", "x.svg"}, 1, "no\\x0Da.db: no archive there"},
      {{"day.log", "--chart", "0", "--size", "1\x07x2", "--out", "x.svg"}, 1,
       "kestavon plot: --size \"1\\x07x2\" is not WxH"},
  };
  for (const Case& c : cases) {
    const test::CliResult r = Plot(c.arguments);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // No raw ESC byte may reach standard error.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  }
  // The file itself is created under its real name, newline included; only the message escapes it.
  EXPECT_TRUE(fs::exists(dir_ / "a\nb.svg"));
}

}  // namespace
}  // namespace kestavon
