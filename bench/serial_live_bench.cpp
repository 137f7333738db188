// The serial live input end to end: a pseudo-terminal plays a USB TNC at
// 57600 baud, `kestavon --connect DEVICE --baud 57600 --jsonl -` decodes,
// and this program reads its standard output.
//   latency  from the last byte of a frame written into the far end to its
//            record line read from the program's output, one frame at a
//            time (median, 99th percentile, worst). A pseudo-terminal hands
//            bytes on at once, so this is what the program adds; a real
//            line at 57600 baud takes its own time to carry the frame
//            (printed for comparison).
// Usage: serial_live_bench [PATH_TO_KESTAVON] [--samples N]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/kiss_bytes.h"
#include "generator/pass_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "serial_live_bench: %s\n", what.c_str());
  std::exit(1);
}

// One line from `fd` (kept in `buffer`), or fails after `timeoutMs`.
std::string NextLine(int fd, std::string& buffer, int timeoutMs = 10000) {
  for (;;) {
    const size_t end = buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return line;
    }
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, timeoutMs) <= 0) Fail("no line from kestavon within the time limit");
    char chunk[65536];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) Fail("kestavon closed its output");
    buffer.append(chunk, static_cast<size_t>(got));
  }
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = KESTAVON_EXE;
  int samples = 2000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--samples" && i + 1 < argc) {
      samples = std::min(std::atoi(argv[++i]), 9000);
    } else {
      exe = arg;
    }
  }

  int far = -1, device = -1;
  char name[256] = {};
  if (::openpty(&far, &device, name, nullptr, nullptr) != 0) Fail("no pseudo-terminal");
  termios raw{};
  ::tcgetattr(device, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(device, TCSANOW, &raw);
  ::fcntl(far, F_SETFD, FD_CLOEXEC);
  ::fcntl(device, F_SETFD, FD_CLOEXEC);

  int output[2], errors[2];
  if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) Fail("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output[1], 1);
    ::dup2(errors[1], 2);
    ::execl(exe.c_str(), exe.c_str(), "--connect", name, "--baud", "57600", "--jsonl", "-",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  ::close(errors[1]);
  std::string errorText;
  const std::string opened = NextLine(errors[0], errorText);
  if (opened.find("opened") == std::string::npos) Fail("kestavon did not open the device: " + opened);

  kestavon::gen::PassSimulator pass(5);
  std::vector<Bytes> sensorFrames;
  while (sensorFrames.size() < 500) {
    for (const kestavon::gen::ReceivedFrame& frame : pass.NextTick()) {
      if (frame.kind == kestavon::gen::FrameKind::Sensor) sensorFrames.push_back(kestavon::kiss::Framed(frame.bytes));
    }
  }

  std::string outputText;
  std::vector<double> latencyMs;
  for (int i = 0; i < samples; ++i) {
    const Bytes& frame = sensorFrames[static_cast<size_t>(i) % sensorFrames.size()];
    if (::write(far, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) Fail("the far end broke");
    const auto written = Clock::now();
    const std::string line = NextLine(output[0], outputText);
    if (line.find("\"list\":\"sensor\"") == std::string::npos) {
      --i;
      continue;
    }
    latencyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(far);
  ::close(device);

  const double wireMs = static_cast<double>(sensorFrames.front().size()) * 10.0 / 57600.0 * 1000.0;
  std::printf("serial latency at 57600 baud over a pseudo-terminal, frame's last byte written -> record line read "
              "(%zu frames): median %.3f ms, p99 %.3f ms, max %.3f ms\n",
              latencyMs.size(), Percentile(latencyMs, 0.5), Percentile(latencyMs, 0.99), Percentile(latencyMs, 1.0));
  std::printf("for comparison: a %zu-byte frame takes %.1f ms on a real 57600 baud 8N1 line\n",
              sensorFrames.front().size(), wireMs);
  std::printf("exit status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
