// The commands on an archive on the test run's PostgreSQL server
// (tests/support/postgres_server.sh), each test in a database of its own:
// the same output as on a SQLite file for the same captures, `archive copy`
// both ways and while following through an outage, and a program without
// the server's engine beside it.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive_postgres/pg_connection.h"
#include "generator/capture_writers.h"
#include "support/cli_runner.h"
#include "support/frames.h"
#include "support/temp_folder.h"

// Runs the kestavon program as a child process against a PostgreSQL database made for each test,
// and checks what it prints, writes and keeps against the same steps on a SQLite file in the
// test's folder. SharedArchiveCliTest builds that database in SetUp from the test's name and
// points address_ at it. It also gives each test a temporary folder that every command runs in,
// and TearDown drops both. Background spawns a long-running program with its standard error in a
// file, so a test can halt and resume the server through Server while it runs, then read what it
// said after Stop. TncStandIn is the loopback source of KISS frames that live stations connect to,
// fed with Beacons. environ is declared so Background can hand the test's own environment to
// posix_spawn.
extern char** environ;

namespace kestavon::archive_postgres {
namespace {

// Reads only the first line of the address file the server script writes; a missing or empty file
// gives an empty string, which SetUp takes as the server not having started.
std::string TestServerAddress() {
  std::ifstream in(KESTAVON_TEST_POSTGRES_ADDRESS_FILE);
  std::string address;
  std::getline(in, address);
  return address;
}

// Halts or resumes the test run's server.
void Server(const std::string& action) {
  // The script gets the action and the address file's path. A nonzero exit fails the test but
  // returns only from this helper, so the calling test goes on.
  const std::string command =
      std::string(KESTAVON_TEST_POSTGRES_SCRIPT) + " " + action + " " + KESTAVON_TEST_POSTGRES_ADDRESS_FILE;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The counts of "added N frames (…)" or "copied N frames (…)".
std::string Counts(const std::string& text, const std::string& verb) {
  // For "added 12 frames (sensor 4, power 3, beacon 5)\n" and verb "added ", from is the start of
  // "added", to is the closing parenthesis, and the result is "12 frames (sensor 4, power 3,
  // beacon 5)", the parenthesis kept by the +1. Either search failing gives "", which callers test
  // against.
  const size_t from = text.find(verb);
  const size_t to = text.find(')', from);
  return from == std::string::npos || to == std::string::npos ? ""
                                                              : text.substr(from + verb.size(), to - from - verb.size() + 1);
}

class SharedArchiveCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string server = TestServerAddress();
    ASSERT_FALSE(server.empty()) << "the test run's PostgreSQL server did not start";
    std::string error;
    admin_ = Connection::Open(server, error);
    ASSERT_TRUE(admin_) << error;
    // The database is "cli_" plus the test's name, lowercased because PostgreSQL folds unquoted
    // identifiers to lower case, and cut to 60 characters to stay within PostgreSQL's identifier
    // length.
    database_ = std::string("cli_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : database_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    database_ = database_.substr(0, 60);
    // Removes a database a previous run of the same test may have left; the result is unchecked
    // since usually there is none. WITH (FORCE) ends sessions still connected to it.
    admin_->Run("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    ASSERT_TRUE(admin_->Run("CREATE DATABASE " + database_).Ok());
    address_ = server;
    // The server address must contain "/postgres?"; those 10 characters become the test's
    // database, so ".../postgres?user=u" turns into ".../cli_name?user=u". Without that text find
    // returns npos and replace throws std::out_of_range.
    address_.replace(address_.find("/postgres?"), 10, "/" + database_ + "?");
    dir_ = test::MakeTempFolder("kestavon-shared-cli-");
  }
  void TearDown() override {
    // A test may have halted the server meanwhile: a link of its own.
    std::string error;
    admin_ = Connection::Open(TestServerAddress(), error);
    if (admin_) admin_->Run("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    // The drop runs only when the reconnect succeeds; setting KEEP_TEST_DIR to any value keeps the
    // folder for inspection.
    if (!std::getenv("KEEP_TEST_DIR")) std::filesystem::remove_all(dir_);
  }

  // Runs with the test folder as the working folder, so relative archive and capture names resolve
  // inside it; exe lets a test run a copy of the program placed elsewhere.
  test::CliResult Run(const std::vector<std::string>& arguments, const std::string& exe = KESTAVON_EXE) {
    return test::RunCli(exe, arguments, dir_);
  }
  // A failed status is a non-fatal failure and the output is still returned, so the caller's
  // comparison runs and shows both sides.
  std::string Output(const std::vector<std::string>& arguments) {
    const test::CliResult result = Run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }
  // Writes a generated mission capture into the test folder, a KISS stream by default or a server
  // log when log is set. Captures with the same seed share frames, which the first test relies on
  // for its east station.
  void WriteMission(const std::string& name, uint64_t seed, int64_t frames, bool log = false) {
    gen::CaptureOptions options;
    options.mission = true;
    options.seed = seed;
    options.frames = frames;
    std::ofstream out(dir_ / name, std::ios::binary);
    if (log) {
      gen::WriteServerLog(out, options);
    } else {
      gen::WriteKissCapture(out, options);
    }
  }
  // "added …" of an add into `archive`.
  std::string Add(const std::string& archive, const std::string& station, const std::vector<std::string>& files) {
    std::vector<std::string> arguments = {"archive", "add", "--archive", archive, "--station", station};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const test::CliResult added = Run(arguments);
    EXPECT_EQ(added.status, 0) << added.err;
    // The add reports its counts on standard error; an empty result means the report was not
    // found.
    return Counts(added.err, "added ");
  }

  // Lowercased and at most 60 characters; also the stem of the reference database and the
  // read-only role's name.
  std::string database_;
  // The server address rewritten to database_, given as --archive wherever the shared archive is
  // meant.
  std::string address_;
  std::filesystem::path dir_;
  // A connection to the server's default database, used to create and drop databases and roles;
  // TearDown opens it anew.
  std::unique_ptr<Connection> admin_;
};

// What the archive takes up differs by engine; everything else must not.
std::string WithoutSize(const std::string& text) {
  // Both the text form and the JSON form of the byte count lose their number, so "bytes: 4096\n"
  // on one engine and "bytes: 8192\n" on the other both become "bytes: …\n".
  return std::regex_replace(std::regex_replace(text, std::regex("bytes: [0-9]+\n"), "bytes: …\n"),
                            std::regex("\"bytes\":[0-9]+"), "\"bytes\":…");
}

TEST_F(SharedArchiveCliTest, EveryCommandGivesTheSameOutputAsOnASqliteFile) {
  WriteMission("north.kss", 1, 4000);
  WriteMission("south.log", 2, 3000, true);
  WriteMission("east.kss", 1, 1500);  // frames the north station has too
  // Both archives get the same three adds in the same order; east shares north's seed, so its add
  // must find every frame present and report all zeros.
  for (const std::string& archive : {std::string("station.sqlite"), address_}) {
    SCOPED_TRACE(archive);
    const std::string north = Add(archive, "north", {"north.kss"});
    EXPECT_NE(north, "");
    EXPECT_NE(Add(archive, "south", {"south.log"}), "");
    EXPECT_EQ(Add(archive, "east", {"east.kss"}), "0 frames (sensor 0, power 0, beacon 0)")
        << "the east station's frames are all there already";
  }
  const std::vector<std::vector<std::string>> commands = {
      {"archive", "info"},
      {"archive", "info", "--json"},
      {"archive", "info", "--gap", "3"},
      {"archive", "passes"},
      {"archive", "passes", "--json", "--from", "2026-05-01T08:00:00Z"},
      {"archive", "export", "--format", "csv", "-"},
      {"archive", "export", "--format", "jsonl", "-"},
      {"archive", "export", "--format", "kiss", "-"},
      {"archive", "export", "--format", "satnogs", "-"},
      {"archive", "export", "--format", "csv", "--channels", "0,5,23", "--pass", "3", "-"},
      {"archive", "export", "--format", "jsonl", "--from", "2026-05-01T07:00:00Z", "--to", "2026-05-01T09:30:00Z", "-"},
      {"archive", "check"},
  };
  // The command is copied so "--archive station.sqlite" can go in after the two command words,
  // making command[3] the archive, which is then swapped for the server address.
  // {"archive","info","--json"} runs as "archive info --archive station.sqlite --json", then with
  // the address.
  for (std::vector<std::string> command : commands) {
    command.insert(command.begin() + 2, {"--archive", "station.sqlite"});
    const std::string onFile = WithoutSize(Output(command));
    command[3] = address_;
    const std::string onServer = WithoutSize(Output(command));
    // Guards against both runs printing next to nothing, which would also compare equal.
    EXPECT_GT(onFile.size(), 20u) << command[1];
    EXPECT_EQ(onServer, onFile) << command[1] << " " << command[4];
  }
  // The same plot is drawn from each archive and the PNG files are compared byte for byte, so the
  // rendering must not depend on the engine.
  for (const std::string& archive : {std::string("station.sqlite"), address_}) {
    const std::string picture = archive == address_ ? "server.png" : "file.png";
    const test::CliResult plotted = Run({"plot", "--archive", archive, "--chart", "1,5", "--chart", "14",
                                         "--from", "2026-05-01T06:00:00Z", "--size", "800x600", "--out", picture});
    EXPECT_EQ(plotted.status, 0) << plotted.err;
  }
  const std::string onFile = test::Slurp(dir_ / "file.png");
  EXPECT_GT(onFile.size(), 1000u);
  // EXPECT_TRUE rather than EXPECT_EQ keeps gtest from printing both images' bytes on a mismatch.
  EXPECT_TRUE(onFile == test::Slurp(dir_ / "server.png")) << "the plots differ";
}

TEST_F(SharedArchiveCliTest, CopyTakesAStationsFileToTheServerAndBackEachFrameOnce) {
  WriteMission("pass.kss", 1, 3000);
  const std::string counts = Add("station.sqlite", "north", {"pass.kss"});
  ASSERT_NE(counts, "");

  const test::CliResult shared = Run({"archive", "copy", "--from", "station.sqlite", "--to", address_});
  ASSERT_EQ(shared.status, 0) << shared.err;
  // The first copy reports the same counts the add gave and none already present.
  EXPECT_EQ(shared.err, "copied " + counts + ", 0 already there\n");
  const test::CliResult again = Run({"archive", "copy", "--from", "station.sqlite", "--to", address_});
  ASSERT_EQ(again.status, 0) << again.err;
  // total is the frame number at the front of counts: for "12 frames (sensor 4, power 3, beacon
  // 5)" it is "12", the count the repeated copy must find already there.
  const std::string total = counts.substr(0, counts.find(' '));
  EXPECT_EQ(again.err, "copied 0 frames (sensor 0, power 0, beacon 0), " + total + " already there\n");

  // Copies back out of the server into a new file, which must then export exactly as the station's
  // own file does in each format.
  const test::CliResult laptop = Run({"archive", "copy", "--from", address_, "--to", "laptop.sqlite"});
  ASSERT_EQ(laptop.status, 0) << laptop.err;
  EXPECT_EQ(laptop.err, "copied " + counts + ", 0 already there\n");
  for (const char* format : {"csv", "jsonl", "kiss"}) {
    EXPECT_EQ(Output({"archive", "export", "--archive", "laptop.sqlite", "--format", format, "-"}),
              Output({"archive", "export", "--archive", "station.sqlite", "--format", format, "-"}))
        << format;
  }
  EXPECT_EQ(Output({"archive", "info", "--archive", "laptop.sqlite"}).find("stations: north\n") != std::string::npos, true);

  // Each refusal holds the copy arguments, the expected exit status and text that standard error
  // must contain.
  struct Refused {
    std::vector<std::string> arguments;
    int status;
    std::string says;
  };
  // Every refusal's message is also checked not to contain the password text added here.
  const std::string hidden = address_ + "&password=s3cret";
  // The second row names the same file as "./station.sqlite", so the copy must recognise a path
  // written two ways; a missing --to gives status 2, the other refusals 1.
  const Refused refusals[] = {
      {{"--from", address_, "--to", address_}, 1, "is both --from and --to; nothing was copied"},
      {{"--from", "station.sqlite", "--to", "./station.sqlite"}, 1, "is both --from and --to; nothing was copied"},
      {{"--from", "station.sqlite"}, 2, "--to: which archive?"},
      {{"--from", "missing.sqlite", "--to", hidden}, 1, "missing.sqlite"},
  };
  for (const Refused& refused : refusals) {
    std::vector<std::string> arguments = {"archive", "copy"};
    arguments.insert(arguments.end(), refused.arguments.begin(), refused.arguments.end());
    const test::CliResult result = Run(arguments);
    EXPECT_EQ(result.status, refused.status) << result.err;
    EXPECT_NE(result.err.find(refused.says), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
  }
  // The failed copy must not have created the missing source file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.sqlite"));
}

// A program started in the background, its standard error in a file.
class Background {
 public:
  // Spawns the program with the test folder as working folder and file descriptor 2 opened onto
  // errPath_, truncated on each start; standard output is inherited. A failed spawn leaves pid_ at
  // -1, which Running reports as false.
  Background(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
             const std::string& errName = "follow.err")
      : errPath_(dir / errName) {
    std::vector<std::string> all = {KESTAVON_EXE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // posix_spawn needs non-const char*, so argv points into the local copies in all, which
    // outlive the spawn call.
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (posix_spawn(&pid_, KESTAVON_EXE, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    // A program still running when the object goes is sent SIGTERM and waited for, so no child
    // outlives its test.
    if (pid_ > 0) Stop();
  }
  // `signal`, and its exit status (-1 when the signal ended it).
  int Stop(int signal = SIGTERM) {
    if (signal != 0) ::kill(pid_, signal);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // Reads the whole file as it stands, so it works while the program is still running.
  std::string Err() const { return test::Slurp(errPath_); }
  bool Running() const { return pid_ > 0; }

 private:
  std::filesystem::path errPath_;
  pid_t pid_ = -1;
};

TEST_F(SharedArchiveCliTest, CopyFollowWaitsThroughAnOutageAndLosesOrDoublesNothing) {
  WriteMission("first.kss", 1, 2000);
  WriteMission("second.kss", 2, 2000);
  WriteMission("third.kss", 3, 2000);
  ASSERT_NE(Add("station.sqlite", "north", {"first.kss"}), "");
  // --follow keeps the copy running so frames added to the file later reach the server too.
  Background follow(dir_, {"archive", "copy", "--from", "station.sqlite", "--to", address_, "--follow"});
  ASSERT_TRUE(follow.Running());
  // The frames in the shared archive, from its info.
  const auto onServer = [&] {
    const test::CliResult info = Run({"archive", "info", "--archive", address_, "--json"});
    std::smatch found;
    static const std::regex frames("\"frames\":\\{\"sensor\":([0-9]+),\"power\":([0-9]+),\"beacon\":([0-9]+)");
    if (info.status != 0 || !std::regex_search(info.out, found, frames)) return -1LL;
    return std::stoll(found[1]) + std::stoll(found[2]) + std::stoll(found[3]);
  };
  // Gives -2 when nothing matches, a value distinct from onServer's -1, so two failed readings
  // never count as equal.
  const auto onFile = [&] {
    const test::CliResult info = Run({"archive", "info", "--archive", "station.sqlite", "--json"});
    std::smatch found;
    static const std::regex frames("\"frames\":\\{\"sensor\":([0-9]+),\"power\":([0-9]+),\"beacon\":([0-9]+)");
    if (!std::regex_search(info.out, found, frames)) return -2LL;
    return std::stoll(found[1]) + std::stoll(found[2]) + std::stoll(found[3]);
  };
  // Polls up to 300 times 100 ms apart, about 30 seconds, until the counts agree, then compares
  // once more for the result.
  const auto waitForAll = [&] {
    for (int tries = 0; tries < 300 && onServer() != onFile(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return onServer() == onFile();
  };
  ASSERT_TRUE(waitForAll()) << follow.Err();
  ASSERT_NE(Add("station.sqlite", "north", {"second.kss"}), "");
  ASSERT_TRUE(waitForAll()) << follow.Err();

  // The third capture goes into the file while the server is halted, so the follower must meet the
  // outage and copy those frames only after resume.
  Server("halt");
  ASSERT_NE(Add("station.sqlite", "north", {"third.kss"}), "");
  std::this_thread::sleep_for(std::chrono::seconds(3));  // a round or two meets no server
  Server("resume");
  EXPECT_TRUE(waitForAll()) << follow.Err();
  // The expected status 143 is 128 + SIGTERM, the exit code the follower is expected to give for a
  // SIGTERM it handled.
  EXPECT_EQ(follow.Stop(), 128 + SIGTERM);
  const std::string said = follow.Err();
  EXPECT_NE(said.find("; trying again\n"), std::string::npos) << said;
  EXPECT_NE(said.find("kestavon: copying again\n"), std::string::npos) << said;
  EXPECT_NE(said.find("stopped by SIGTERM; what was copied is kept\n"), std::string::npos) << said;
  for (const char* format : {"csv", "jsonl"}) {
    EXPECT_EQ(Output({"archive", "export", "--archive", address_, "--format", format, "-"}),
              Output({"archive", "export", "--archive", "station.sqlite", "--format", format, "-"}))
        << format;
  }
}

// A TNC on 127.0.0.1 that hands each station that connects the frames it is
// given.
class TncStandIn {
 public:
  // Binds to port 0 on the loopback address so the system picks a free port, then reads it back
  // with getsockname. On any failure the constructor returns early and port_ stays 0.
  TncStandIn() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~TncStandIn() {
    if (peer_ >= 0) ::close(peer_);
    ::close(listener_);
  }
  std::string Where() const { return "127.0.0.1:" + std::to_string(port_); }
  // Takes the next station's link, closing the one before.
  bool Accept() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }
  // All bytes go in one write call, and a short write fails the test.
  void Send(const test::Bytes& bytes) { ASSERT_EQ(::write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

 private:
  int listener_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

// Beacons of their own text: frames that no second of the run can merge.
test::Bytes Beacons(int from, int count) {
  test::Bytes all;
  for (int i = from; i < from + count; ++i) {
    std::string text = "KSTV1 SHARE " + std::to_string(100000 + i);
    text.resize(22, ' ');
    const test::Bytes framed = test::Kiss(test::BeaconFrame(text));
    all.insert(all.end(), framed.begin(), framed.end());
  }
  return all;
}

TEST_F(SharedArchiveCliTest, ALiveStationSharesWhatItRecordsThroughAnOutageAndAcrossRestarts) {
  TncStandIn tnc;
  // Reads only the beacon count, since Beacons sends nothing else; -1 when info fails or has no
  // count.
  const auto framesIn = [&](const std::string& archive) {
    const test::CliResult info = Run({"archive", "info", "--archive", archive, "--json"});
    std::smatch found;
    static const std::regex frames("\"beacon\":([0-9]+)");
    return info.status == 0 && std::regex_search(info.out, found, frames) ? std::stoll(found[1]) : -1LL;
  };
  // Up to 150 tries 100 ms apart, about 15 seconds, then one last comparison.
  const auto waitFor = [&](const std::string& archive, long long count) {
    for (int tries = 0; tries < 150 && framesIn(archive) != count; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return framesIn(archive) == count;
  };
  // The same arguments for every run: the station records into its own file and shares to the
  // server.
  const std::vector<std::string> live = {"--connect", tnc.Where(), "--archive", "station.sqlite", "--station", "north",
                                         "--share", address_};
  {
    // First run: 3 beacons reach the server, 4 more arrive while it is halted, and all 7 must
    // reach it after resume.
    Background station(dir_, live, "first.err");
    ASSERT_TRUE(tnc.Accept());
    tnc.Send(Beacons(0, 3));
    EXPECT_TRUE(waitFor(address_, 3)) << station.Err();

    Server("halt");
    tnc.Send(Beacons(3, 4));
    EXPECT_TRUE(waitFor("station.sqlite", 7)) << "the station records on while the server is away";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Server("resume");
    EXPECT_TRUE(waitFor(address_, 7)) << station.Err();
    // Unlike the following copy, a live station stopped by SIGTERM is expected to exit 0.
    EXPECT_EQ(station.Stop(), 0);
    const std::string said = station.Err();
    EXPECT_NE(said.find("; the frames wait in the station's archive and go when it answers\n"), std::string::npos) << said;
    EXPECT_NE(said.find(" answers again; the frames that waited go now\n"), std::string::npos) << said;
    EXPECT_NE(said.find(": shared 7 frames (sensor 0, power 0, beacon 7)\n"), std::string::npos) << said;
    // None of the server's own WARNING text may pass through to the station's error output.
    EXPECT_EQ(said.find("WARNING"), std::string::npos) << "the server's own words stay out: " << said;
  }
  {
    // The server is away for a whole run: its frames wait, and the end says so.
    Server("halt");
    Background station(dir_, live, "second.err");
    ASSERT_TRUE(tnc.Accept());
    tnc.Send(Beacons(7, 5));
    EXPECT_TRUE(waitFor("station.sqlite", 12));
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_NE(station.Err().find("the frames not shared wait in the station's archive"), std::string::npos)
        << station.Err();
    Server("resume");
  }
  {
    // The next run sends them, and a kill in the middle of one loses and
    // doubles nothing.
    Background station(dir_, live, "third.err");
    ASSERT_TRUE(tnc.Accept());
    EXPECT_TRUE(waitFor(address_, 12)) << station.Err();
    tnc.Send(Beacons(12, 2));
    EXPECT_TRUE(waitFor(address_, 14)) << station.Err();
    tnc.Send(Beacons(14, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // SIGKILL cannot be handled, so Stop gives -1; the last 3 beacons had 600 ms, so some of them
    // may not yet be in the file or on the server.
    EXPECT_EQ(station.Stop(SIGKILL), -1);
  }
  {
    Background station(dir_, live, "fourth.err");
    ASSERT_TRUE(tnc.Accept());
    // The file is counted after the kill; whatever it holds, at least 14, must then reach the
    // server, no more and no fewer.
    const long long recorded = framesIn("station.sqlite");
    EXPECT_GE(recorded, 14);
    EXPECT_TRUE(waitFor(address_, recorded)) << station.Err();
    EXPECT_EQ(station.Stop(), 0);
  }
  EXPECT_EQ(Output({"archive", "export", "--archive", address_, "--format", "jsonl", "-"}),
            Output({"archive", "export", "--archive", "station.sqlite", "--format", "jsonl", "-"}));
}

TEST_F(SharedArchiveCliTest, TwoLiveStationsSharingTheSameFramesMakeOneFrameWithBothReceptions) {
  TncStandIn northTnc, southTnc;
  const auto info = [&] { return Run({"archive", "info", "--archive", address_, "--json"}).out; };
  // The shared archive must end with five beacons, each heard by both stations: ten receptions,
  // five per station.
  const std::string both = "\"beacon\":5},";
  const std::string heard = "\"receptions\":10,\"frames_by_station\":{\"north\":5,\"south\":5}";
  {
    Background north(dir_, {"--connect", northTnc.Where(), "--archive", "north.sqlite", "--station", "north", "--share", address_},
                     "north.err");
    Background south(dir_, {"--connect", southTnc.Where(), "--archive", "south.sqlite", "--station", "south", "--share", address_},
                     "south.err");
    ASSERT_TRUE(northTnc.Accept());
    ASSERT_TRUE(southTnc.Accept());
    // The same transmissions, heard by both within a second or so.
    for (int i = 0; i < 5; ++i) {
      northTnc.Send(Beacons(i, 1));
      southTnc.Send(Beacons(i, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Waits up to about 15 seconds for both stations' receptions to show, then stops both before
    // the final check.
    for (int tries = 0; tries < 150 && info().find(heard) == std::string::npos; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(north.Stop(), 0) << north.Err();
    EXPECT_EQ(south.Stop(), 0) << south.Err();
  }
  const std::string shared = info();
  EXPECT_NE(shared.find(both), std::string::npos) << shared;
  EXPECT_NE(shared.find(heard), std::string::npos) << shared;
  // Each station's own archive keeps its own five.
  for (const char* station : {"north.sqlite", "south.sqlite"}) {
    const std::string own = Run({"archive", "info", "--archive", station, "--json"}).out;
    EXPECT_NE(own.find(both), std::string::npos) << station << ": " << own;
  }
}

TEST_F(SharedArchiveCliTest, ARoleThatOnlyReadsReadsEverythingAndChangesNothing) {
  WriteMission("pass.kss", 1, 3000);
  ASSERT_NE(Add(address_, "north", {"pass.kss"}), "");
  // The role name takes at most 40 characters of the database name after "reader_".
  const std::string reader = "reader_" + database_.substr(0, 40);
  admin_->Run("DROP ROLE IF EXISTS " + reader);
  ASSERT_TRUE(admin_->Run("CREATE ROLE " + reader + " LOGIN PASSWORD 'Sekr3t-pw'").Ok());
  std::string error;
  {
    // The grants are given inside the test's database, where the kestavon schema lives.
    const std::unique_ptr<Connection> db = Connection::Open(address_, error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->Run("GRANT USAGE ON SCHEMA kestavon TO " + reader).Ok());
    ASSERT_TRUE(db->Run("GRANT SELECT ON ALL TABLES IN SCHEMA kestavon TO " + reader).Ok());
  }
  std::string asReader = address_;
  // Everything from "user=" to the end is replaced, so "...?user=u&x=y" becomes
  // "...?user=reader_...".
  asReader.replace(asReader.find("user="), std::string::npos, "user=" + reader);
  // libpq's own way to give the password.
  const std::string password = "PGPASSWORD=Sekr3t-pw";
  // "A" marks where each command's archive goes: first the owner's address, then the reader's.
  const std::vector<std::vector<std::string>> reads = {
      {"archive", "info", "--archive", "A"},
      {"archive", "passes", "--json", "--archive", "A"},
      {"archive", "export", "--format", "csv", "--archive", "A", "-"},
      {"archive", "export", "--format", "kiss", "--archive", "A", "-"},
  };
  for (std::vector<std::string> read : reads) {
    *std::find(read.begin(), read.end(), "A") = address_;
    const std::string owner = Output(read);
    *std::find(read.begin(), read.end(), address_) = asReader;
    // The reader's runs get the password through PGPASSWORD; the output must match the owner's
    // apart from the byte count.
    const test::CliResult asRole = test::RunCli(KESTAVON_EXE, read, dir_, "", password);
    EXPECT_EQ(asRole.status, 0) << asRole.err;
    EXPECT_EQ(WithoutSize(asRole.out), WithoutSize(owner)) << read[1];
  }
  const test::CliResult plotted = test::RunCli(
      KESTAVON_EXE, {"plot", "--archive", asReader, "--chart", "1", "--out", "reader.png"}, dir_, "", password);
  EXPECT_EQ(plotted.status, 0) << plotted.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "reader.png"));

  const std::string before = Output({"archive", "export", "--format", "jsonl", "--archive", address_, "-"});
  WriteMission("more.kss", 2, 500);
  // Both an add and a copy into the reader's archive must fail with status 1, whether or not the
  // copy's source exists.
  for (const std::vector<std::string>& write :
       {std::vector<std::string>{"archive", "add", "--archive", asReader, "more.kss"},
        std::vector<std::string>{"archive", "copy", "--from", "missing-or-not.sqlite", "--to", asReader}}) {
    const test::CliResult refused = test::RunCli(KESTAVON_EXE, write, dir_, "", password);
    EXPECT_EQ(refused.status, 1) << refused.err;
  }
  // The add is run again to check the exact reason it gives.
  const test::CliResult refused =
      test::RunCli(KESTAVON_EXE, {"archive", "add", "--archive", asReader, "more.kss"}, dir_, "", password);
  EXPECT_NE(refused.err.find("the archive is read-only for this user; nothing was added"), std::string::npos)
      << refused.err;
  const test::CliResult wrong = test::RunCli(KESTAVON_EXE, {"archive", "info", "--archive", asReader}, dir_, "",
                                             "PGPASSWORD=not-it");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("password authentication failed"), std::string::npos) << wrong.err;
  // The export after the refused writes must equal the one taken before them.
  EXPECT_EQ(Output({"archive", "export", "--format", "jsonl", "--archive", address_, "-"}), before);
  // The database goes first, since a role cannot be dropped while it still holds privileges
  // granted inside a database.
  admin_->Run("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
  admin_->Run("DROP ROLE IF EXISTS " + reader);
}

// Writers killed at random moments, twenty times: after each kill the
// archive is whole (its own check finds it sound), and a last run completes
// it to exactly the receptions the same adds make one after the other.

TEST_F(SharedArchiveCliTest, WritersKilledAtRandomLeaveItSoundAndARerunCompletesIt) {
  WriteMission("big.kss", 7, 120000);
  WriteMission("other.kss", 8, 20000);
  // other.sqlite holds the east captures that the copy writer sends to the server.
  ASSERT_NE(Add("other.sqlite", "east", {"other.kss"}), "");
  // Two stations adding the same capture (the second's are receptions of
  // the first's frames, or the first's of the second's), and a copy.
  const std::vector<std::vector<std::string>> writers = {
      {"archive", "add", "--archive", address_, "--station", "north", "big.kss"},
      {"archive", "add", "--archive", address_, "--station", "south", "big.kss"},
      {"archive", "copy", "--from", "other.sqlite", "--to", address_},
  };
  // A fixed seed makes the sleep lengths repeat on every run.
  std::mt19937 random(20261213);
  int killedUnderWay = 0;
  // 21 rounds cycle through the three writers, seven each; each is killed after 10 to 500 ms and
  // the archive's check must then pass.
  for (int kill = 0; kill < 21; ++kill) {
    Background running(dir_, writers[static_cast<size_t>(kill) % writers.size()], "writer.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(10, 500)(random)));
    // -1 means the kill ended it; a writer already finished exits normally and is not counted.
    if (running.Stop(SIGKILL) == -1) ++killedUnderWay;
    const test::CliResult check = Run({"archive", "check", "--archive", address_});
    EXPECT_EQ(check.status, 0) << "after kill " << kill << ": " << check.out << check.err;
  }
  EXPECT_GE(killedUnderWay, 10) << "too few writers were killed under way to show anything";
  std::cerr << "killed under way: " << killedUnderWay << "\n";
  // One full run of each writer completes whatever the killed runs left.
  for (const std::vector<std::string>& writer : writers) {
    const test::CliResult last = Run(writer);
    EXPECT_EQ(last.status, 0) << last.err;
  }
  // The same adds one after the other, into a database of their own. A
  // beacon the satellite repeats every ten seconds can be received again
  // by frames of either side of it, so which frame a reception went to
  // depends on the order the writers took turns in; every station's every
  // reception is there once whatever the order.
  const std::string reference = address_.substr(0, address_.find('?')) + "_ref" + address_.substr(address_.find('?'));
  const std::string referenceDatabase = database_ + "_ref";
  admin_->Run("DROP DATABASE IF EXISTS " + referenceDatabase + " WITH (FORCE)");
  ASSERT_TRUE(admin_->Run("CREATE DATABASE " + referenceDatabase).Ok());
  ASSERT_NE(Add(reference, "north", {"big.kss"}), "");
  ASSERT_NE(Add(reference, "south", {"big.kss"}), "");
  ASSERT_EQ(Run({"archive", "copy", "--from", "other.sqlite", "--to", reference}).status, 0);
  // Lists every frame and every reception as station, receive time, rx in hex and an md5 of the
  // bytes, sorted, so the two databases compare equal whichever row became the frame and whichever
  // a reception.
  const auto receptions = [](const std::string& address) {
    std::string error;
    const std::unique_ptr<Connection> db = Connection::Open(address, error);
    EXPECT_TRUE(db) << error;
    if (!db) return std::string();
    const Result rows = db->Run(
        "SELECT convert_from(b.station, 'UTF8'), r.rx_utc, encode(r.rx, 'hex'), md5(r.bytes) FROM"
        " (SELECT batch, rx_utc, rx, bytes FROM kestavon.frames UNION ALL"
        "  SELECT batch, rx_utc, rx, bytes FROM kestavon.receptions) AS r"
        " JOIN kestavon.batches b ON b.id = r.batch ORDER BY 1, 2, 3, 4");
    EXPECT_TRUE(rows.Ok()) << rows.Error();
    std::string all;
    for (int row = 0; row < rows.Rows(); ++row) {
      for (int column = 0; column < 4; ++column) all.append(rows.Text(row, column)).append(column < 3 ? " " : "\n");
    }
    return all;
  };
  const std::string expected = receptions(reference);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 130000);  // 60,000 each from north and south, 10,000 from east
  // EXPECT_TRUE keeps the two long listings out of a failure's message.
  EXPECT_TRUE(receptions(address_) == expected) << "a reception lost or doubled";
  admin_->Run("DROP DATABASE IF EXISTS " + referenceDatabase + " WITH (FORCE)");
}

TEST_F(SharedArchiveCliTest, AnAddTheServerLeavesMidwayFailsWithTheReasonAndARerunCompletesIt) {
  // 400000 frames keep the add running long enough to be cut off midway.
  WriteMission("big.kss", 5, 400000);
  Background adding(dir_, {"archive", "add", "--archive", address_, "--station", "north", "big.kss"}, "add.err");
  // Halted once the first transactions are in, while the add goes on.
  const auto framesThere = [&] {
    std::string error;
    const std::unique_ptr<Connection> db = Connection::Open(address_, error);
    const Result count = db ? db->Run("SELECT count(*) FROM kestavon.frames") : Result();
    return count.Ok() ? count.Int(0, 0).value_or(0) : 0;
  };
  // Waits up to about 5 seconds, 10 ms apart, for the first frames to be committed before halting
  // the server.
  for (int tries = 0; tries < 500 && framesThere() == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Server("halt");
  const int status = adding.Stop(0);  // signal 0: only waits for its end
  Server("resume");
  const std::string said = adding.Err();
  // The add must fail with status 1 and name both the archive and the reason.
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("kestavon: " + address_), std::string::npos) << said;
  EXPECT_NE(said.find("cannot write to the archive"), std::string::npos) << said;
  // What it says it added is there, whole, and the archive is sound.
  const test::CliResult check = Run({"archive", "check", "--archive", address_});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  // Rerunning the add must complete it, so the server then exports exactly what a single add into
  // a file gives.
  const std::string counts = Add(address_, "north", {"big.kss"});
  EXPECT_NE(counts, "");
  ASSERT_NE(Add("station.sqlite", "north", {"big.kss"}), "");
  EXPECT_EQ(Output({"archive", "export", "--archive", address_, "--format", "jsonl", "-"}),
            Output({"archive", "export", "--archive", "station.sqlite", "--format", "jsonl", "-"}));
}

// Names and sources reach the server as data only: each comes back as given.
TEST_F(SharedArchiveCliTest, HostileStationsAndFileNamesAreKeptAsData) {
  // Both names carry quotes and SQL text, and the file name ends with bytes that are not valid
  // UTF-8.
  const std::string station = "'); DROP TABLE kestavon.frames; --";
  const std::string file = "x'); DROP TABLE kestavon.batches; --\xff\xfe.kss";
  {
    // No seed is set here, so the capture uses the options' default seed.
    gen::CaptureOptions options;
    options.mission = true;
    options.frames = 200;
    std::ofstream out(dir_ / file, std::ios::binary);
    gen::WriteKissCapture(out, options);
  }
  EXPECT_NE(Add(address_, station, {file}), "");
  EXPECT_NE(Add("station.sqlite", station, {file}), "");
  for (const char* format : {"csv", "jsonl"}) {
    EXPECT_EQ(Output({"archive", "export", "--archive", address_, "--format", format, "-"}),
              Output({"archive", "export", "--archive", "station.sqlite", "--format", format, "-"}));
  }
  EXPECT_EQ(Output({"archive", "passes", "--json", "--archive", address_}),
            Output({"archive", "passes", "--json", "--archive", "station.sqlite"}));
  // The station name must appear in info exactly as given.
  EXPECT_NE(Output({"archive", "info", "--archive", address_}).find(station), std::string::npos);
  EXPECT_EQ(Run({"archive", "check", "--archive", address_}).status, 0);
}

TEST_F(SharedArchiveCliTest, AProgramWithoutTheServersEngineBesideItSaysSoAndChangesNothing) {
  const std::filesystem::path alone = dir_ / "alone";
  std::filesystem::create_directory(alone);
  // The copy is alone in its folder, with no server engine library beside it or in
  // ../libexec/kestavon.
  std::filesystem::copy_file(KESTAVON_EXE, alone / "kestavon");
  WriteMission("pass.kss", 1, 200);
  const test::CliResult added =
      Run({"archive", "add", "--archive", address_ + "&password=s3cret", "pass.kss"}, (alone / "kestavon").string());
  EXPECT_EQ(added.status, 1);
  EXPECT_NE(added.err.find("cannot open an archive on a PostgreSQL server (kestavon-archive-postgres.so is neither "
                           "beside the program nor in ../libexec/kestavon); nothing was added"),
            std::string::npos)
      << added.err;
  EXPECT_EQ(added.err.find("s3cret"), std::string::npos) << added.err;
  // The info must begin with zero counts: the failed add wrote nothing to the server.
  EXPECT_EQ(Output({"archive", "info", "--archive", address_}).find("frames: sensor 0, power 0, beacon 0"), 0u);
}

}  // namespace
}  // namespace kestavon::archive_postgres
