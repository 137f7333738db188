#include "frame_decoder.h"

#include <string>

#include "channel_table.h"
#include "frame_fields.h"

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

void FrameDecoder::Tell(FrameUse use) const {
  FrameOutcome outcome{use, RecordListKind::Sensor, 0};
  if (state.FrameLen == kPowerFrameLen) outcome.list = RecordListKind::Power;
  if (use == FrameUse::Stored || use == FrameUse::StoredWithoutClock) {
    outcome.index = outcome.list == RecordListKind::Power ? state.PowerCountValue() : state.SensorCount;
  }
  for (FrameListener* listener : listeners_) listener->FrameDecoded(state, outcome);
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
