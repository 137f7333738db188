// Writes a generated pass as a KISS capture (or, for a name ending in .log,
// as a server log), for demonstrations and screenshots:
//   build/bench/write_sample samples/pass1.kss 300
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/sample_capture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_sample PATH SECONDS\n");
    return 2;
  }
  const std::string path = argv[1];
  const int seconds = std::atoi(argv[2]);
  const bool log = path.size() >= 4 && path.compare(path.size() - 4, 4, ".log") == 0;
  std::ofstream out(path, std::ios::binary);
  out << (log ? kestavon::samples::PassLog(seconds * 2) : kestavon::samples::PassKiss(seconds));
  return out ? 0 : 1;
}
