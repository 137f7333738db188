// Reading throughput of the two capture readers, each beside a plain read of
// the same file into memory (the physical reference of the same run):
//   KISS capture of 10000 frames and of 100 MB (the record lists fill up
//   early, framing and unescaping go on to the end), server log of 10000
//   lines and of 100 MB.
// The captures are simulated passes written once into a temporary folder.
//   build/bench/capture_bench [--benchmark_filter=Kiss] [--keep]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "capture/byte_marks.h"
#include "capture/kiss_reader.h"
#include "capture/regular_file.h"
#include "capture/server_log_reader.h"
#include "generator/capture_writers.h"
#include "bench_home.h"

namespace {

namespace fs = std::filesystem;
using namespace kestavon;

constexpr int64_t kLargeBytes = 100'000'000;

struct Capture {
  std::string name;
  fs::path path;
  bool kiss;
};

uint64_t FileSize(const fs::path& path) { return static_cast<uint64_t>(fs::file_size(path)); }

// The whole file into memory in large blocks, as fast as the system gives
// it: one buffer of the file's size, kept across iterations.
size_t PlainRead(const fs::path& path, std::vector<char>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && buffer.size() < static_cast<size_t>(info.st_size) + 1) {
    buffer.resize(static_cast<size_t>(info.st_size) + 1);
  }
  size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + total, buffer.size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  ::close(fd);
  return total;
}

void BM_PlainRead(benchmark::State& bench, const Capture& capture) {
  std::vector<char> buffer;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(PlainRead(capture.path, buffer));
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * FileSize(capture.path)));
}

// One reader call on a fresh telemetry state, as the first file of a run.
void BM_Read(benchmark::State& bench, const Capture& capture) {
  const RegionalForms forms;
  int32_t sensorCount = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    auto telemetry = std::make_unique<TelemetryState>();
    FrameDecoder ctx(*telemetry, forms);
    bench.ResumeTiming();
    if (capture.kiss) {
      if (!ReadKissFile(capture.path.string(), ctx).read) bench.SkipWithError("cannot open the capture");
    } else {
      ReadServerLog(capture.path.string(), ctx);
    }
    sensorCount = telemetry->SensorCount;
    bench.PauseTiming();
    telemetry.reset();
    bench.ResumeTiming();
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * FileSize(capture.path)));
  bench.counters["sensor_records"] = sensorCount;
  if (sensorCount == 0) bench.SkipWithError("no records decoded");
}

// The decoding thread's share of a large capture, without the reading: the
// framing of bytes already in memory and already marked, in the reader's
// block size, once both record lists are full (as for all but the first few
// megabytes of a 100 MB capture).
void BM_FramingWithFullLists(benchmark::State& bench, const Capture& capture) {
  std::vector<char> file;
  const size_t size = PlainRead(capture.path, file);
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  std::vector<uint64_t> marks(MarkWords(kReadBlockSize) * (size / kReadBlockSize + 1));
  for (size_t at = 0, block = 0; at < size; at += kReadBlockSize, ++block) {
    MarkBytes(bytes + at, std::min(kReadBlockSize, size - at), kFramingBytes,
              marks.data() + block * MarkWords(kReadBlockSize));
  }
  const RegionalForms forms;
  TelemetryState telemetry;
  FrameDecoder ctx(telemetry, forms);
  KissStreamReader fill(ctx);
  fill.Feed(std::span(bytes, size));
  if (telemetry.SensorCount < kRecordCapacity || telemetry.PowerCountValue() < kRecordCapacity) {
    bench.SkipWithError("the capture does not fill both lists");
    return;
  }
  int64_t frames = 0;
  for (auto _ : bench) {
    KissStreamReader reader(ctx);
    for (size_t at = 0, block = 0; at < size; at += kReadBlockSize, ++block) {
      reader.FeedMarked(bytes + at, std::min(kReadBlockSize, size - at), marks.data() + block * MarkWords(kReadBlockSize));
    }
    reader.Finish();
    const FileSummary& counts = reader.Counts();
    frames = counts.frames.timestamp + counts.frames.beacon + counts.frames.sensor + counts.frames.power + counts.frames.other;
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * size));
  bench.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(bench.iterations() * frames),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

Capture Generate(const fs::path& folder, const std::string& name, bool kiss, int64_t frames,
                 int64_t minBytes) {
  Capture capture{name, folder / (name + (kiss ? ".kss" : ".log")), kiss};
  std::ofstream out(capture.path, std::ios::binary | std::ios::trunc);
  const gen::CaptureOptions options{.seed = 7, .frames = frames, .minBytes = minBytes};
  if (kiss) {
    gen::WriteKissCapture(out, options);
  } else {
    gen::WriteServerLog(out, options);
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + capture.path.string());
  std::cerr << capture.path.string() << ": " << FileSize(capture.path) << " bytes\n";
  return capture;
}

}  // namespace

int main(int argc, char** argv) {
  const kestavon::bench::OwnHome ownHome;
  bool keep = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int benchArgc = static_cast<int>(args.size());
  benchmark::Initialize(&benchArgc, args.data());

  const fs::path folder = fs::temp_directory_path() / ("kestavon-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::vector<Capture> captures = {
      Generate(folder, "kiss_10000_frames", true, 10000, 0),
      Generate(folder, "kiss_100MB", true, 0, kLargeBytes),
      Generate(folder, "log_10000_lines", false, 10000, 0),
      Generate(folder, "log_100MB", false, 0, kLargeBytes),
  };
  for (const Capture& capture : captures) {
    const char* reader = capture.kiss ? "ReadKissFile/" : "ReadServerLog/";
    benchmark::RegisterBenchmark(("PlainRead/" + capture.name).c_str(), BM_PlainRead, capture)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark((reader + capture.name).c_str(), BM_Read, capture)
        ->Unit(benchmark::kMillisecond);
    if (capture.kiss && capture.name == "kiss_100MB") {
      benchmark::RegisterBenchmark("FramingWithFullLists/kiss_100MB", BM_FramingWithFullLists, capture)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (keep) {
    std::cerr << "captures kept in " << folder.string() << "\n";
  } else {
    fs::remove_all(folder);
  }
  return 0;
}
