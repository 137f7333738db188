#include "generator/capture_writers.h"

#include <optional>

#include "capture/kiss_bytes.h"
#include "generator/pass_simulator.h"

namespace kestavon::gen {
namespace {

// Writes the simulated pass tick by tick until `options` are met. `put`
// writes one piece of the file and gives its size. With `stamps`, each tick
// starts with a timestamp frame, which counts as a frame (a capture may end
// with one, as when the signal is lost right after it).
template <typename Put>
int64_t WriteTicks(const CaptureOptions& options, bool stamps, Put put) {
  PassSimulator pass(options.seed, options.mission);
  int64_t frames = 0;
  int64_t bytes = 0;
  auto more = [&] { return frames < options.frames || bytes < options.minBytes; };
  while (more()) {
    const std::vector<ReceivedFrame> tick = pass.NextTick();
    if (stamps) {
      bytes += put(std::nullopt, tick.front().rxTime);
      ++frames;
    }
    for (const ReceivedFrame& frame : tick) {
      if (!more()) break;
      bytes += put(frame, tick.front().rxTime);
      ++frames;
    }
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> KissFrame(std::span<const uint8_t> frame) { return kiss::Framed(frame); }

std::string LogLine(const std::string& rxTime, std::span<const uint8_t> frame) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line = rxTime + ' ';
  for (uint8_t byte : kiss::Escaped(frame.subspan(frame.empty() ? 0 : 1))) {
    line += kDigits[byte >> 4];
    line += kDigits[byte & 15];
  }
  line += '\n';
  return line;
}

int64_t WriteKissCapture(std::ostream& out, const CaptureOptions& options) {
  return WriteTicks(options, true, [&out](const std::optional<ReceivedFrame>& frame, const std::string& rxTime) {
    std::vector<uint8_t> bytes;
    if (frame) {
      bytes = KissFrame(frame->bytes);
    } else {
      std::vector<uint8_t> stamp{kiss::kTimestampCommand};
      stamp.insert(stamp.end(), rxTime.begin(), rxTime.end());
      bytes = KissFrame(stamp);
    }
    const std::string piece(bytes.begin(), bytes.end());
    out << piece;
    return static_cast<int64_t>(piece.size());
  });
}

int64_t WriteServerLog(std::ostream& out, const CaptureOptions& options) {
  return WriteTicks(options, false, [&out](const std::optional<ReceivedFrame>& frame, const std::string&) {
    const std::string line = LogLine(frame->rxTime, frame->bytes);
    out << line;
    return static_cast<int64_t>(line.size());
  });
}

}  // namespace kestavon::gen
