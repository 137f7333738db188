#include "frame_decoder.h"

#include <string>

#include "channel_table.h"
#include "frame_fields.h"
#include "axis/time_text.h"

namespace kestavon {
namespace {

int16_t FieldFromPair(uint8_t low, uint8_t high) {
  // What the general converter (tests/support) gives for two bytes, low byte
  // first, signed (a test holds the two equal for all 65536 pairs): the two's
  // complement value, without its double arithmetic for every field of every
  // record.
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

// The on-board time of a new record, put together in storage that is kept
// from record to record.
void StoreObcTime(const FrameDecoder& ctx, TlmRecord& record) {
  thread_local std::string text;
  ctx.forms.WriteGeneralDateText(ctx.state.LastObcTime, text);
  record.ObcTime = text;
}

}  // namespace

namespace detail {

FrameUse DecodeBeacon(FrameDecoder& ctx) {
  TelemetryState& s = ctx.state;
  s.BeaconText.assign(reinterpret_cast<const char*>(&s.FrameBuf[18]), kBeaconFrameLen + 1 - 18);
  return FrameUse::Beacon;
}

FrameUse DecodePower(FrameDecoder& ctx) {
  TelemetryState& s = ctx.state;
  s.PowerCount = s.PowerCountValue() + 1;
  TlmRecord& record = s.PowerRecs.slot(*s.PowerCount);
  record.RxTime = s.RxStamp;
  StoreObcTime(ctx, record);
  FrameChannelValues(s.FrameBuf, RecordListKind::Power, record.Values);
  return FrameUse::Stored;
}

FrameUse DecodeSensor(FrameDecoder& ctx) {
  TelemetryState& s = ctx.state;
  s.SensorCount += 1;
  TlmRecord& record = s.SensorRecs.slot(s.SensorCount);
  record.RxTime = s.RxStamp;
  const std::optional<DateTime> clock = SensorFrameClock(s.FrameBuf);
  if (!clock) return FrameUse::StoredWithoutClock;  // the started record stays, with RxTime only
  s.LastObcTime = clock;
  StoreObcTime(ctx, record);
  FrameChannelValues(s.FrameBuf, RecordListKind::Sensor, record.Values);
  return FrameUse::Stored;
}

}  // namespace detail

namespace {

// The values a sensor record keeps when its clock was no valid date and time.
constexpr std::array<double, kChannelCount> kNoValues{};

std::span<const double> ValuesOf(const std::array<double, kChannelCount>& slots, RecordListKind list) {
  return {slots.data(), static_cast<size_t>(list == RecordListKind::Power ? kPowerValueCount : kSensorValueCount)};
}

}  // namespace

void FrameDecoder::ReadUnstored(DecodedFrame& frame) {
  if (frame.list == RecordListKind::Sensor) {
    const std::optional<DateTime> clock = SensorFrameClock(state.FrameBuf);
    if (!clock) {
      frame.values = ValuesOf(kNoValues, RecordListKind::Sensor);
      return;
    }
    latestClock_ = clock;
    frame.clock = clock;
  }
  FrameChannelValues(state.FrameBuf, frame.list, unstoredValues_);
  frame.values = ValuesOf(unstoredValues_, frame.list);
}

void FrameDecoder::Tell(FrameUse use) {
  const TelemetryState& s = state;
  DecodedFrame frame;
  frame.use = use;
  frame.bytes =
      std::span<const uint8_t>(&s.FrameBuf[1], static_cast<size_t>(std::clamp<int>(s.FrameLen, 0, kFrameBufSize)));
  frame.rxText = s.RxStamp;
  frame.station = frameStation;
  const bool stored = use == FrameUse::Stored || use == FrameUse::StoredWithoutClock;
  switch (s.FrameLen) {
    case kBeaconFrameLen:
      frame.type = FrameType::Beacon;
      frame.beaconText = s.BeaconText;
      break;
    case kSensorFrameLen: frame.type = FrameType::Sensor; break;
    case kPowerFrameLen:
      frame.type = FrameType::Power;
      frame.list = RecordListKind::Power;
      break;
    default: break;
  }
  if (stored) {
    // The record holds the receive instant, read when it was stored.
    frame.index = frame.list == RecordListKind::Power ? s.PowerCountValue() : s.SensorCount;
    const TlmRecord& record = (frame.list == RecordListKind::Power ? s.PowerRecs : s.SensorRecs).at(frame.index);
    frame.rxSeconds = record.RxTime.Seconds();
    if (frame.type == FrameType::Sensor && use == FrameUse::Stored) latestClock_ = s.LastObcTime;
    frame.clock = frame.type == FrameType::Sensor && use == FrameUse::StoredWithoutClock ? std::nullopt : latestClock_;
    frame.values = ValuesOf(use == FrameUse::Stored ? record.Values : kNoValues, frame.list);
  } else if (wholeFrameListeners_ > 0) {
    // A frame that made no record is read further only for a listener that
    // needs whole frames: without one the reader may have left the bytes of
    // a frame a full list did not take as they were, and such frames and
    // beacons are most of a large capture, read as fast as the file is.
    frame.rxSeconds = axis::ReceiveInstant(s.RxStamp);
    if (frame.type == FrameType::Power) frame.clock = latestClock_;
    if (use == FrameUse::NotStored) ReadUnstored(frame);
  }
  for (FrameListener* listener : listeners_) listener->FrameDecoded(frame);
}

std::optional<DateTime> SensorFrameClock(const std::array<uint8_t, kFrameBufSize + 1>& frameBuf) {
  const DateTime clock{frameBuf[18] + 2000, frameBuf[19], frameBuf[20], frameBuf[21], frameBuf[22], frameBuf[23]};
  if (!IsValidDate(clock.year, clock.month, clock.day)) return std::nullopt;
  if (!IsValidTimeOfDay(clock.hour, clock.minute, clock.second)) return std::nullopt;
  return clock;
}

void FrameChannelValues(const std::array<uint8_t, kFrameBufSize + 1>& frameBuf, RecordListKind list,
                        std::span<double, kChannelCount> slots) {
  for (const ChannelInfo& channel : ChannelTable()) {
    if (channel.list != list) continue;
    // The table's positions all lie inside the buffer (checked where it is
    // written), so the bytes are read without the checked access.
    const uint8_t first = frameBuf[static_cast<size_t>(channel.frameByte)];
    const uint8_t second = frameBuf[static_cast<size_t>(channel.frameByte) + 1];
    const int16_t raw =
        channel.order == ByteOrder::BigEndian ? FieldFromPair(second, first) : FieldFromPair(first, second);
    slots[static_cast<size_t>(channel.slot)] = channel.Convert(raw);
  }
}

}  // namespace kestavon
