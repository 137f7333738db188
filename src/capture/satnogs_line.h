// Lines of the frame files that the SatNOGS database hands out ("download
// data"): one frame a line,
//   YYYY-MM-DD HH:MM:SS|HEX
// sometimes with more fields after the frame (observer, station), each after
// a '|'; lines end with a line feed, a carriage return before it is dropped.
// The receive time is UTC. The frame is the satellite's frame as received,
// without a KISS command byte and without KISS escaping, in hexadecimal of
// either case.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestavon {

struct SatnogsLine {
  std::string_view rxText;    // the 19 characters of the receive time
  std::vector<uint8_t> frame; // the frame's bytes
  std::string_view observer;  // the third field, when there is one (may be empty)
};

// Takes one line apart (without its line feed). When it is no frame line,
// returns nothing and says why in `why` ("no receive time", "no frame",
// "the frame is not hexadecimal", "the frame has an odd number of digits").
std::optional<SatnogsLine> ReadSatnogsLine(std::string_view line, std::string& why);

// Whether a file's first bytes read as such a file: one of its first eight
// whole lines is a frame line, and they hold no KISS frame end (0xC0).
bool LooksLikeSatnogsFile(std::string_view firstBytes);

// Appends the line of one frame, with its line feed, as the database writes
// it (upper-case hex, no further fields).
void AppendSatnogsLine(std::string& out, std::string_view rxText, std::span<const uint8_t> frame);

}  // namespace kestavon
