// The frame decoder and the byte converter on arbitrary frames.
//
// Input: a control byte (bits 0..1: frame length 39, 117, 169 or the 16-bit
// value of bytes 1..2; bit 2: nearly full lists; bit 3: unsigned flag for
// BytesToNumber), bytes 1..2, start and end for BytesToNumber as 32-bit
// little-endian numbers (bytes 3..10), then the frame bytes from FrameBuf(1)
// on, which are also the array that BytesToNumber reads.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decode/channel_table.h"
#include "decode/frame_decoder.h"
#include "fuzz_support.h"
#include "support/reference_conversions.h"

namespace {

using namespace kestavon;
using namespace kestavon::fuzz;
using kestavon::test::BytesToNumber;
using kestavon::test::GetInt16BE;
using kestavon::test::GetInt16LE;

// Header bytes: control at 0, length at 1..2, start at 3..6, end at 7..10. The frame begins at
// byte 11.
constexpr size_t kHeader = 11;

// Assembles four bytes with the lowest first. For example, 01 00 00 80 becomes 0x80000001, which
// is -2147483647 as int32_t.
int32_t Int32At(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

// Checks every offset from 1 up against plain shifts. For example, bytes 12 34 read as 0x1234
// big-endian and 0x3412 little-endian, and FF 00 reads as -256 big-endian.
void CheckFieldReaders(const TelemetryState& s) {
  for (int offset = 1; offset < kFrameBufSize; ++offset) {
    const uint8_t first = s.FrameBuf[static_cast<size_t>(offset)];
    const uint8_t second = s.FrameBuf[static_cast<size_t>(offset) + 1];
    KESTAVON_FUZZ_CHECK(GetInt16BE(s, offset) == static_cast<int16_t>(first << 8 | second));
    KESTAVON_FUZZ_CHECK(GetInt16LE(s, offset) == static_cast<int16_t>(second << 8 | first));
  }
}

// The decoder's values against the reference field readers: each channel of
// the record's list is its field, in the channel's byte order, converted.
void CheckRecordValues(const TelemetryState& s, const TlmRecord& record, RecordListKind list) {
  // Only channels of the record's own list are checked. Each is read at its frame byte in its byte
  // order, then passed through its conversion.
  for (const ChannelInfo& channel : ChannelTable()) {
    if (channel.list != list) continue;
    const int16_t raw = channel.order == ByteOrder::BigEndian ? GetInt16BE(s, channel.frameByte)
                                                              : GetInt16LE(s, channel.frameByte);
    KESTAVON_FUZZ_CHECK(record.Values[static_cast<size_t>(channel.slot)] == channel.Convert(raw));
  }
}

// The receive time must be the decoder's stamp and every value finite. Slots at or beyond
// `usedSlots` (11 for sensor, 13 for power) must stay 0.
void CheckNewRecord(const TelemetryState& s, const TlmRecord& record, int usedSlots) {
  KESTAVON_FUZZ_CHECK(record.RxTime == s.RxStamp);
  for (int slot = 0; slot < kChannelCount; ++slot) {
    const double value = record.Values[static_cast<size_t>(slot)];
    KESTAVON_FUZZ_CHECK(std::isfinite(value));
    if (slot >= usedSlots) KESTAVON_FUZZ_CHECK(value == 0);
  }
}

// What the decoder looks at and changes, before the call.
struct Before {
  int16_t FrameLen;
  int32_t SensorCount;
  int32_t PowerCount;
  std::optional<DateTime> LastObcTime;
  // Named like TelemetryState's accessor so CheckDecode reads the before and after counts the same
  // way.
  int32_t PowerCountValue() const { return PowerCount; }
};

void CheckDecode(const Before& before, const TelemetryState& after, int beaconChanges) {
  // A record is added only for length 117 (sensor) or 169 (power), and only while that list is
  // below capacity. A frame arriving at a full list leaves the count unchanged.
  const bool sensor = before.FrameLen == 117 && before.SensorCount < kRecordCapacity;
  const bool power = before.FrameLen == 169 && before.PowerCountValue() < kRecordCapacity;
  KESTAVON_FUZZ_CHECK(after.SensorCount == before.SensorCount + (sensor ? 1 : 0));
  KESTAVON_FUZZ_CHECK(after.PowerCountValue() == before.PowerCountValue() + (power ? 1 : 0));
  if (sensor) {
    const TlmRecord& record = after.SensorRecs.at(after.SensorCount);
    CheckNewRecord(after, record, 11);
    // With no readable clock, the last on-board time is kept and every value of the record is 0.
    if (record.ObcTime.empty()) {  // a clock that is no date and time
      KESTAVON_FUZZ_CHECK(after.LastObcTime == before.LastObcTime);
      for (double value : record.Values) KESTAVON_FUZZ_CHECK(value == 0);
    } else {
      KESTAVON_FUZZ_CHECK(after.LastObcTime);
      // The year is byte 18 plus 2000, so 16 gives 2016.
      KESTAVON_FUZZ_CHECK(after.LastObcTime->year == after.FrameBuf[18] + 2000);
      CheckRecordValues(after, record, RecordListKind::Sensor);
    }
  }
  if (power) {
    CheckNewRecord(after, after.PowerRecs.at(after.PowerCountValue()), 13);
    CheckRecordValues(after, after.PowerRecs.at(after.PowerCountValue()), RecordListKind::Power);
  }
  // Only a 39-byte frame may raise exactly one beacon change. The text is FrameBuf[18..39], 22
  // bytes.
  const bool beacon = before.FrameLen == 39;
  KESTAVON_FUZZ_CHECK(beaconChanges == (beacon ? 1 : 0));
  if (beacon) {
    const std::string expected(after.FrameBuf.begin() + 18, after.FrameBuf.begin() + 40);
    KESTAVON_FUZZ_CHECK(after.BeaconText == expected);
  }
}

// `start` and `end` are passed by reference. `start` must come back unchanged, and an `end` below
// 1 comes back as the array size. For example, 20 bytes with end 0 gives end 20.
void CheckBytesToNumber(std::span<const uint8_t> bytes, int32_t start, int32_t end, bool unsignedFlag) {
  int messages = 0;
  int32_t startArg = start;
  int32_t endArg = end;
  const double result =
      BytesToNumber(bytes, startArg, endArg, unsignedFlag, [&messages](std::string_view) { ++messages; });
  KESTAVON_FUZZ_CHECK(startArg == start);
  const int32_t upper = static_cast<int32_t>(bytes.size());
  const int32_t effectiveEnd = end < 1 ? upper : end;
  KESTAVON_FUZZ_CHECK(endArg == effectiveEnd);
  // A reversed range or a negative start yields -1 and exactly one message.
  if (start > effectiveEnd || start < 0) {
    KESTAVON_FUZZ_CHECK(result == -1 && messages == 1);
    return;
  }
  KESTAVON_FUZZ_CHECK(messages == 0);
  KESTAVON_FUZZ_CHECK(std::isfinite(result));
  // Start 0 or an end past the array yields 0 with no message.
  if (start < 1 || effectiveEnd > upper) {
    KESTAVON_FUZZ_CHECK(result == 0);
    return;
  }
  if (effectiveEnd - start < 7) {  // exact in 64 bits
    int64_t expected = 0;
    // Reads from last to first, so the byte at `start` is least significant. For example, 34 12
    // gives 0x1234.
    for (int32_t i = effectiveEnd; i >= start; --i) expected = expected * 256 + bytes[static_cast<size_t>(i - 1)];
    const int bits = 8 * (effectiveEnd - start + 1);
    // Signed ranges of two or more bytes with a top byte over 127 wrap. For example, 00 FF gives
    // 65280 - 65536 = -256. A single byte stays unsigned.
    if (!unsignedFlag && effectiveEnd > start && bytes[static_cast<size_t>(effectiveEnd - 1)] > 127) {
      expected -= int64_t{1} << bits;
    }
    KESTAVON_FUZZ_CHECK(result == static_cast<double>(expected));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs shorter than the header carry no frame and are skipped.
  if (size < kHeader) return 0;
  const uint8_t control = data[0];
  const std::span<const uint8_t> frame(data + kHeader, size - kHeader);
  const RegionalForms forms;

  // Bit 2 starts with nearly full lists, so the capacity edge is reached.
  TelemetryState& s = FreshState(0, (control & 4u) != 0);
  switch (control & 3u) {
    case 0: s.FrameLen = 39; break;
    case 1: s.FrameLen = 117; break;
    case 2: s.FrameLen = 169; break;
    // A little-endian length from bytes 1..2. For example, 75 00 gives 117.
    default: s.FrameLen = static_cast<int16_t>(data[1] | data[2] << 8); break;
  }
  if (s.FrameLen < 0) s.FrameLen = 0;  // readers never give a negative length
  // Frame bytes go to FrameBuf from index 1 on, cut off at kFrameBufSize.
  for (size_t k = 1; k <= frame.size() && k <= kFrameBufSize; ++k) s.FrameBuf[k] = frame[k - 1];
  // A fixed stamp lets CheckNewRecord compare each new record's receive time.
  s.RxStamp = "2016-04-03 14:05:09";

  // Taken before TakeFrame, because every later check compares against these values.
  const Before before{s.FrameLen, s.SensorCount, s.PowerCountValue(), s.LastObcTime};
  CountingListener window;
  FrameDecoder ctx(s, forms);
  ctx.AddListener(&window);
  ctx.TakeFrame();
  CheckInvariants(s);
  CheckDecode(before, s, window.beaconChanges);
  CheckFieldReaders(s);
  // The same frame bytes serve as BytesToNumber's array, independent of the decoder state.
  CheckBytesToNumber(frame, Int32At(data + 3), Int32At(data + 7), (control & 8u) != 0);
  return 0;
}
