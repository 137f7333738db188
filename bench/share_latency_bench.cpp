// How soon a frame a station receives is in the shared archive: kestavon
// --connect … --archive FILE --share ADDRESS against a throwaway PostgreSQL
// server (tests/support/postgres_server.sh, a Unix socket only), fed
// beacons of their own texts, each after the one before is shared and a
// pause of 50 to 500 ms, by a TNC on 127.0.0.1; each beacon's
// time from the TNC's write to its row in the shared archive (polled every
// 5 ms). Prints the median and the worst (target: median at most 1 s).
//   build/bench/share_latency_bench [FRAMES]     (default 60)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archive_postgres/pg_connection.h"
#include "loopback_listener.h"
#include "support/frames.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using kestavon::archive_postgres::Connection;
using kestavon::archive_postgres::Param;

std::string BeaconText(int number) {
  std::string text = "KSTV1 LATENCY " + std::to_string(100000 + number);
  text.resize(22, ' ');
  return text;
}

int Run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  char folderTemplate[] = "/tmp/kestavon-share-bench-XXXXXX";
  if (::mkdtemp(folderTemplate) == nullptr) return 1;
  const std::filesystem::path work = folderTemplate;
  const std::string addressFile = (work / "postgres-address").string();
  const std::string script = KESTAVON_POSTGRES_SCRIPT;
  ::chmod(work.c_str(), 0755);
  if (Run(script + " start " + addressFile + " >/dev/null") != 0) return 1;
  std::string server;
  std::getline(std::ifstream(addressFile), server);
  std::string error;
  auto admin = Connection::Open(server, error);
  if (!admin || !admin->Run("CREATE DATABASE shared").Ok()) {
    std::fprintf(stderr, "share_latency_bench: %s\n", error.c_str());
    return 1;
  }
  std::string shared = server;
  shared.replace(shared.find("/postgres?"), 10, "/shared?");

  uint16_t port = 0;
  const int listener = kestavon::bench::ListenOnLoopback(port);
  const std::string station = (work / "station.sqlite").string();
  const std::string where = "127.0.0.1:" + std::to_string(port);
  std::vector<std::string> arguments = {KESTAVON_EXE, "--connect", where,    "--archive", station,
                                        "--station",   "north",     "--share", shared};
  std::vector<char*> argv2;
  for (std::string& argument : arguments) argv2.push_back(argument.data());
  argv2.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, (work / "station.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, KESTAVON_EXE, &actions, nullptr, argv2.data(), environ) != 0) return 1;
  const int peer = ::accept(listener, nullptr, nullptr);

  std::this_thread::sleep_for(std::chrono::seconds(1));  // the sharing's first round is done
  auto reader = Connection::Open(shared, error);
  std::vector<double> latencies;
  for (int i = 0; i < frames && reader; ++i) {
    const auto framed = kestavon::test::Kiss(kestavon::test::BeaconFrame(BeaconText(i)));
    const auto sent = Clock::now();
    if (::write(peer, framed.data(), framed.size()) != static_cast<ssize_t>(framed.size())) break;
    const std::string number = "LATENCY " + std::to_string(100000 + i);
    const Param text[] = {Param::Bytes({reinterpret_cast<const uint8_t*>(number.data()), number.size()})};
    bool arrived = false;
    while (!arrived && Clock::now() - sent < std::chrono::seconds(10)) {
      const auto there = reader->Run("SELECT count(*) FROM kestavon.frames WHERE position($1::bytea in beacon) > 0", text);
      arrived = there.Ok() && there.Int(0, 0).value_or(0) > 0;
      if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!arrived) {
      latencies.push_back(1e9);
      continue;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    // A pause of its own after each, so that the frames meet the station's
    // commits at every phase.
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + (i * 137) % 450));
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(peer);
  ::close(listener);
  reader.reset();
  admin.reset();
  Run(script + " stop " + addressFile + " >/dev/null");
  std::filesystem::remove_all(work);

  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) return 1;
  std::printf("frames received live and shared: %zu\n", latencies.size());
  std::printf("in the shared archive after: median %.0f ms, 90th percentile %.0f ms, worst %.0f ms "
              "(target: median at most 1000 ms)\n",
              latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10], latencies.back());
  return 0;
}
