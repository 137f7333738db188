// The general conversions the readers' and the decoder's fast paths are
// checked against, by the tests and the fuzz targets: the program itself
// reads every field and byte group through those fast paths.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "decode/telemetry_state.h"

namespace kestavon::test {

// Signed 16-bit field at FrameBuf(offset), high byte first / low byte first.
int16_t GetInt16BE(const TelemetryState& state, int offset);
int16_t GetInt16LE(const TelemetryState& state, int offset);

// Where BytesToNumber says that its bounds are wrong.
using ConversionMessage = std::function<void(std::string_view)>;

// A little-endian number from bytes(start) (least significant) to bytes(end).
// `bytes` is indexed from 1: bytes[0] stands for position 1, so the upper
// bound is bytes.size(). An `end` below 1 becomes the upper bound (written
// back). start > end or start < 0 says "Start record can not be greater then
// End record...!" through `message` and gives -1. Unless `unsignedFlag`, the
// most significant byte carries the sign; a single byte is always unsigned.
// Any position outside the array gives 0 without a message.
double BytesToNumber(std::span<const uint8_t> bytes, int32_t& start, int32_t& end, bool unsignedFlag,
                     const ConversionMessage& message);

// Hexadecimal text to a number, as the server logs write frame bytes: an
// optional "0x" or "&H" prefix (any case), then hexadecimal digits read up to
// the first character that is not one. No digit gives 0. Longer texts wrap
// around in 32 bits; a log's one- and two-digit groups always give 0..255.
int32_t HexToLong(std::string_view text);

}  // namespace kestavon::test
