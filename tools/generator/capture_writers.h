// Writes simulated passes as the two capture kinds the decoder reads.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace kestavon::gen {

struct CaptureOptions {
  uint64_t seed = 1;
  // Frames in the file (KISS: timestamp frames included) or lines in the log.
  int64_t frames = 400;
  // When above 0, writing goes on past `frames` until the file holds at least
  // this many bytes.
  int64_t minBytes = 0;
  // A mission: every data frame with a receive time of its own (see
  // PassSimulator).
  bool mission = false;
};

// A KISS capture: before each tick a timestamp frame (command byte 9 and the
// 19-character receive time), then the tick's frames, each written FEND,
// escaped bytes, FEND. Returns the number of bytes written.
int64_t WriteKissCapture(std::ostream& out, const CaptureOptions& options);

// A server log: one line per frame, the receive time, a blank, the frame
// without its command byte as upper-case hexadecimal text with the KISS
// escaping still in place, and a line feed. Returns the number of bytes.
int64_t WriteServerLog(std::ostream& out, const CaptureOptions& options);

// The pieces: one frame as it stands in a KISS capture, and one log line.
std::vector<uint8_t> KissFrame(std::span<const uint8_t> frame);
std::string LogLine(const std::string& rxTime, std::span<const uint8_t> frame);

}  // namespace kestavon::gen
