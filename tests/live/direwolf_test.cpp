// A real software TNC as the peer: direwolf modulates the frames given to its
// KISS port, hears its own audio through a FIFO and serves the frames it
// decoded to every KISS client. The test runs in a network namespace of its
// own (direwolf listens on every interface), so only this test sees the port.
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "capture/kiss_reader.h"
#include "generator/pass_simulator.h"
#include "reports/jsonl_export.h"
#include "support/cli_runner.h"
#include "support/frames.h"

namespace kestavon::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
constexpr int kKissPort = 18001;

// Waits up to `limit` for `done`, checking every 50 ms.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A program started by the test; killed when the test leaves, whatever happens.
class Child {
 public:
  Child(const std::vector<std::string>& argv, int in, const std::string& outPath) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Sends `signal` and waits up to `limit`; the exit status, or -1.
  int Stop(int signal, std::chrono::milliseconds limit) {
    ::kill(pid_, signal);
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

std::vector<Json> JsonLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

// Record lines in the order the file reading writes them: sensor, then power.
std::vector<Json> Records(const std::vector<Json>& lines, bool withRxTime) {
  std::vector<Json> sensor, power;
  for (Json line : lines) {
    if (!line.contains("list")) continue;
    if (!withRxTime) line.erase("rx_time");
    (line["list"] == "sensor" ? sensor : power).push_back(line);
  }
  sensor.insert(sensor.end(), power.begin(), power.end());
  return sensor;
}

struct Folder {
  // Short: direwolf cuts the audio device text at 29 characters.
  Folder() {
    char name[] = "/tmp/kdwXXXXXX";
    path = ::mkdtemp(name);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

TEST(Direwolf, LiveRecordsAndTheRecordingHoldExactlyTheFramesSent) {
  if (::access("/usr/bin/direwolf", X_OK) != 0) GTEST_SKIP() << "direwolf is not installed";
  if (::unshare(CLONE_NEWNET) != 0) {
    GTEST_SKIP() << "no network namespace of our own (" << std::strerror(errno) << "); direwolf would listen on "
                 << "every interface";
  }
  ASSERT_EQ(std::system("ip link set lo up"), 0);
  Folder folder;
  const std::string fifo = folder.path + "/f";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(folder.path + "/loop.conf") << "ADEVICE stdin file:'" << fifo << "'\n"
                                            << "ARATE 48000\nCHANNEL 0\nMYCALL N0CALL\nMODEM 9600\n"
                                            << "KISSPORT " << kKissPort << "\nAGWPORT 0\nTXDELAY 30\nTXTAIL 10\n"
                                            << "PERSIST 255\nSLOTTIME 1\nFULLDUP ON\n";
  // The FIFO is direwolf's audio output and, opened read-write as its
  // standard input, its audio input.
  const int audio = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(audio, 0);
  Child direwolf({"direwolf", "-c", folder.path + "/loop.conf", "-t", "0", "-q", "hd", "-"}, audio,
                 folder.path + "/direwolf.log");
  ::close(audio);
  int probe = -1;
  ASSERT_TRUE(WaitFor([&] { return (probe = ConnectLoopback(kKissPort)) >= 0; }, 5s)) << "direwolf did not listen";
  ::close(probe);

  const std::string recording = folder.path + "/r.kss";
  const std::string jsonl = folder.path + "/j.jsonl";
  const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  Child live({KESTAVON_EXE, "--connect", "127.0.0.1:" + std::to_string(kKissPort), "--record", recording,
              "--jsonl", jsonl},
             none, folder.path + "/live.log");
  ::close(none);
  ASSERT_TRUE(WaitFor([&] { return Slurp(folder.path + "/live.log").find("connected to") != std::string::npos; }, 5s));
  std::this_thread::sleep_for(300ms);  // direwolf serves only clients it has attached

  // Beacon, sensor and power frames of a simulated pass, sent as a second
  // client at about the pace the 9600 baud channel carries them.
  gen::PassSimulator pass(11);
  std::vector<Bytes> sent;
  long long expectedBytes = 0;
  const size_t stampFrameSize = 1 + 1 + kiss::kRxStampLength + 1;  // FEND, 9, the time, FEND
  while (sent.size() < 40) {
    for (const gen::ReceivedFrame& frame : pass.NextTick()) {
      if (frame.kind == gen::FrameKind::Other || sent.size() >= 40) continue;
      sent.push_back(frame.bytes);
      // The recording holds a timestamp frame before each frame.
      expectedBytes += static_cast<long long>(Kiss(frame.bytes).size() + stampFrameSize);
    }
  }
  const int sender = ConnectLoopback(kKissPort);
  ASSERT_GE(sender, 0);
  for (const Bytes& frame : sent) {
    const Bytes framed = Kiss(frame);
    ASSERT_EQ(::send(sender, framed.data(), framed.size(), MSG_NOSIGNAL), static_cast<ssize_t>(framed.size()));
    std::this_thread::sleep_for(120ms);
    char discard[4096];  // direwolf serves the frames to the sender too
    while (::recv(sender, discard, sizeof discard, MSG_DONTWAIT) > 0) {
    }
  }
  const auto recorded = [&] {
    std::error_code ignored;
    return static_cast<long long>(std::filesystem::file_size(recording, ignored));
  };
  EXPECT_TRUE(WaitFor([&] { return recorded() >= expectedBytes; }, 20s))
      << recorded() << " of " << expectedBytes << " bytes recorded\n"
      << Slurp(folder.path + "/direwolf.log");
  std::this_thread::sleep_for(500ms);  // nothing more may come
  ::close(sender);
  EXPECT_EQ(live.Stop(SIGTERM, 5s), 0) << Slurp(folder.path + "/live.log");
  direwolf.Stop(SIGTERM, 5s);
  EXPECT_EQ(recorded(), expectedBytes);

  // What the sent frames give when decoded directly, receive times aside.
  TelemetryState expected;
  RegionalForms forms;
  FrameDecoder ctx(expected, forms);
  KissStreamReader reader(ctx);
  std::vector<std::string> beacons;
  for (const Bytes& frame : sent) {
    const Bytes framed = Kiss(frame);
    reader.Feed(framed);
    if (beacons.empty() || beacons.back() != expected.BeaconText) {
      if (!expected.BeaconText.empty()) beacons.push_back(expected.BeaconText);
    }
  }
  std::ostringstream direct;
  WriteJsonLines(expected, {}, direct);

  const std::vector<Json> live_lines = JsonLines(Slurp(jsonl));
  ASSERT_FALSE(live_lines.empty());
  EXPECT_EQ(Records(live_lines, false), Records(JsonLines(direct.str()), false));
  std::vector<std::string> liveBeacons;
  for (const Json& line : live_lines) {
    if (line.contains("beacon") && line.contains("rx_time")) liveBeacons.push_back(line["beacon"]);
    if (line.contains("rx_time")) {
      EXPECT_EQ(line["rx_time"].get<std::string>().size(), 19u);
    }
  }
  EXPECT_EQ(liveBeacons.size(), beacons.size());
  const Json file = live_lines.back()["files"][0];
  EXPECT_EQ(file["reader"], "tnc");
  EXPECT_EQ(file["frames"]["sensor"], expected.SensorCount);
  EXPECT_EQ(file["frames"]["power"], expected.PowerCountValue());
  EXPECT_EQ(file["frames"]["other"], 0);
  EXPECT_EQ(file["frames"]["timestamp"], 0);

  const CliResult reread = RunCli(KESTAVON_EXE, {"--jsonl", "-", recording}, folder.path);
  EXPECT_EQ(reread.status, 0);
  EXPECT_EQ(Records(JsonLines(reread.out), true), Records(live_lines, true));
}

}  // namespace
}  // namespace kestavon::test
