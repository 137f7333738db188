// kestavon-gen: writes simulated captures for samples, tests and benchmarks.
//   kestavon-gen --kss out.kss --frames 400 --seed 1
//   kestavon-gen --log out.log --bytes 100000000
//   kestavon-gen --kss mission.kss --mission --frames 2000000
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "generator/capture_writers.h"

namespace {

// Printed to standard output for --help and to standard error with every usage error.
constexpr char kUsage[] =
    "usage: kestavon-gen [--kss FILE] [--log FILE] [--frames N] [--bytes N] [--seed N]\n"
    "  --kss FILE   write a KISS capture (timestamp frames count as frames)\n"
    "  --log FILE   write a server log (one line per frame)\n"
    "  --frames N   frames or lines to write (default 400)\n"
    "  --bytes N    go on until the file holds at least N bytes\n"
    "  --seed N     the simulated pass (default 1); the same seed gives the same file\n"
    "  --mission    many passes: each data frame (50% sensor, 40% power, 10% beacon)\n"
    "               with a receive time of its own, passes of ten minutes an orbit apart\n";

// Accepts only a whole decimal count of zero or more with nothing after it: "400" gives 400, while
// "", "4k" and "-1" fail.
bool ParseCount(const char* text, int64_t& value) {
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0) return false;
  value = parsed;
  return true;
}

template <typename Writer>
bool WriteFile(const std::string& path, const kestavon::gen::CaptureOptions& options, Writer write) {
  // trunc empties an existing file; the writer runs only when the file has opened.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const int64_t bytes = file ? write(file, options) : 0;
  file.close();
  // Checked after close, so a failed write or final flush also counts as failure; the byte report
  // goes to standard error.
  if (!file) {
    std::cerr << "kestavon-gen: cannot write " << path << "\n";
    return false;
  }
  std::cerr << path << ": " << bytes << " bytes\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kestavon::gen::CaptureOptions options;
  std::string kissPath;
  std::string logPath;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << std::flush;
      // Exits 0 only when the usage text reached standard output.
      if (std::cout) return 0;
      std::cerr << "kestavon-gen: cannot write standard output\n";
      return 1;
    }
    if (arg == "--mission") {
      options.mission = true;
      continue;
    }
    // Every option except --help and --mission takes a value; one missing at the end is a usage
    // error with exit 2.
    if (i + 1 >= argc) {
      std::cerr << kUsage;
      return 2;
    }
    const char* value = argv[++i];
    int64_t number = 0;
    if (arg == "--kss") {
      kissPath = value;
    } else if (arg == "--log") {
      logPath = value;
    } else if (arg == "--frames" && ParseCount(value, number)) {
      options.frames = number;
    } else if (arg == "--bytes" && ParseCount(value, number)) {
      options.minBytes = number;
    } else if (arg == "--seed" && ParseCount(value, number)) {
      options.seed = static_cast<uint64_t>(number);
    } else {
      std::cerr << "kestavon-gen: bad option " << arg << " " << value << "\n" << kUsage;
      return 2;
    }
  }
  if (kissPath.empty() && logPath.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  bool ok = true;
  // WriteFile comes before && ok, so a failed KISS file still lets the log be written; both files
  // use the same options and seed.
  if (!kissPath.empty()) ok = WriteFile(kissPath, options, kestavon::gen::WriteKissCapture) && ok;
  if (!logPath.empty()) ok = WriteFile(logPath, options, kestavon::gen::WriteServerLog) && ok;
  // 0 when every file was written, 1 when a write failed, 2 for a bad command line.
  return ok ? 0 : 1;
}
