// The live input end to end: a local server plays the TNC, `kestavon
// --connect --jsonl -` decodes, and this program reads its standard output.
//   latency     from the last byte of a frame written by the server to its
//               record line read from the program's output (one frame at a
//               time; median, 99th percentile, worst)
//   throughput  frames per second while the server sends as fast as the
//               connection takes them, measured up to the line of a last,
//               unique beacon frame
// Usage: live_bench [PATH_TO_KESTAVON] [--frames N] [--samples N]
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture/kiss_bytes.h"
#include "decode/frame_decoder.h"
#include "generator/pass_simulator.h"
#include "loopback_listener.h"
#include "bench_home.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "live_bench: %s\n", what.c_str());
  std::exit(1);
}

// The program's standard output, line by line, with a bound on every wait.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line, or fails after `timeoutMs` without one.
  std::string Next(int timeoutMs = 10000) {
    for (;;) {
      const size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos) {
        std::string line = buffer_.substr(start_, end - start_);
        start_ = end + 1;
        if (start_ > (1 << 20)) {
          buffer_.erase(0, start_);
          start_ = 0;
        }
        return line;
      }
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, timeoutMs) <= 0) Fail("no line from kestavon within the time limit");
      char chunk[65536];
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got <= 0) Fail("kestavon closed its output");
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

 private:
  int fd_;
  std::string buffer_;
  size_t start_ = 0;
};

void SendAll(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (wrote <= 0) Fail("the connection to kestavon broke");
    done += static_cast<size_t>(wrote);
  }
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  const kestavon::bench::OwnHome ownHome;
  std::string exe = KESTAVON_EXE;
  long frames = 300000;
  int samples = 2000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      frames = std::atol(argv[++i]);
    } else if (arg == "--samples" && i + 1 < argc) {
      samples = std::min(std::atoi(argv[++i]), 9000);
    } else {
      exe = arg;
    }
  }

  uint16_t port = 0;
  const int listener = kestavon::bench::ListenOnLoopback(port);
  if (listener < 0) Fail("cannot listen on 127.0.0.1");
  const std::string target = "127.0.0.1:" + std::to_string(port);
  const std::filesystem::path recording =
      std::filesystem::temp_directory_path() / ("live_bench_" + std::to_string(::getpid()) + ".kss");

  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) Fail("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output[1], 1);
    ::execl(exe.c_str(), exe.c_str(), "--connect", target.c_str(), "--jsonl", "-", "--record",
            recording.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  LineReader lines(output[0]);
  pollfd waitConnect{listener, POLLIN, 0};
  if (::poll(&waitConnect, 1, 10000) <= 0) Fail("kestavon did not connect");
  const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  const int one = 1;
  ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // Frames of a simulated pass, escapes and all.
  kestavon::gen::PassSimulator pass(5);
  std::vector<Bytes> sensorFrames;
  std::vector<Bytes> mix;
  while (mix.size() < 5000) {
    for (const kestavon::gen::ReceivedFrame& frame : pass.NextTick()) {
      const Bytes framed = kestavon::kiss::Framed(frame.bytes);
      mix.push_back(framed);
      if (frame.kind == kestavon::gen::FrameKind::Sensor) sensorFrames.push_back(framed);
    }
  }

  // Latency, one sensor frame at a time; each gives one record line.
  std::vector<double> latencyMs;
  for (int i = 0; i < samples; ++i) {
    const Bytes& frame = sensorFrames[static_cast<size_t>(i) % sensorFrames.size()];
    SendAll(peer, frame);
    const auto written = Clock::now();
    const std::string line = lines.Next();
    if (line.find("\"list\":\"sensor\"") == std::string::npos) {
      --i;  // a beacon line or the like: not a sample
      continue;
    }
    latencyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
  }

  // Throughput: the mix as fast as the connection takes it, then a beacon
  // whose line marks the end.
  Bytes marker(kestavon::kBeaconFrameLen, 0);
  const std::string text = "LIVE BENCH END MARKER ";
  std::copy(text.begin(), text.end(), marker.begin() + 17);
  const Bytes markerFramed = kestavon::kiss::Framed(marker);
  const auto start = Clock::now();
  std::thread sender([&] {
    Bytes block;
    for (long n = 0; n < frames; ++n) {
      const Bytes& frame = mix[static_cast<size_t>(n) % mix.size()];
      block.insert(block.end(), frame.begin(), frame.end());
      if (block.size() > 64 * 1024) {
        SendAll(peer, block);
        block.clear();
      }
    }
    block.insert(block.end(), markerFramed.begin(), markerFramed.end());
    SendAll(peer, block);
  });
  while (lines.Next(30000).find("LIVE BENCH END MARKER") == std::string::npos) {
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sender.join();

  ::kill(child, SIGTERM);
  std::string summary;
  for (;;) {
    summary = lines.Next();
    if (summary.find("\"files\"") != std::string::npos) break;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(peer);
  ::close(listener);
  std::error_code ignored;
  const auto recorded = std::filesystem::file_size(recording, ignored);
  std::filesystem::remove(recording, ignored);

  std::printf("latency, frame written -> record line read (%zu frames): median %.3f ms, p99 %.3f ms, max %.3f ms\n",
              latencyMs.size(), Percentile(latencyMs, 0.5), Percentile(latencyMs, 0.99),
              Percentile(latencyMs, 1.0));
  std::printf("throughput: %ld frames in %.3f s = %.0f frames/s (recording %.1f MB)\n", frames + 1, seconds,
              static_cast<double>(frames + 1) / seconds, static_cast<double>(recorded) / 1e6);
  std::printf("exit status %d; summary: %s\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, summary.c_str());
  return 0;
}
