// Turns the frame in FrameBuf into telemetry. The kind is told by FrameLen
// alone (counted with the KISS command byte):
//   39  beacon frame  bytes 18..39 become BeaconText
//   117 sensor frame  clock in bytes 18..23, eleven little-endian fields
//   169 power frame   thirteen big-endian fields
// Any other length is ignored. Byte numbers are FrameBuf positions.
#pragma once

#include <cstdint>
#include <span>

#include "load_context.h"

namespace kestavon {

inline constexpr int kBeaconFrameLen = 39;
inline constexpr int kSensorFrameLen = 117;
inline constexpr int kPowerFrameLen = 169;

// Decodes the current frame. Never fails to the caller: a sensor frame whose
// clock is not a valid date and time keeps its started record (RxTime only,
// empty ObcTime, zero values); a frame whose list holds kRecordCapacity records
// is dropped and the count stays at the capacity.
// (Inline below: it runs for every frame of a capture, and once the lists
// are full nearly every frame ends at the capacity check.)
inline FrameUse DecodeFrame(LoadContext& ctx);

// The three frame kinds; DecodeFrame has checked that the list has room.
namespace detail {
FrameUse DecodeBeacon(LoadContext& ctx);
FrameUse DecodeSensor(LoadContext& ctx);
FrameUse DecodePower(LoadContext& ctx);
}  // namespace detail

inline FrameUse DecodeFrame(LoadContext& ctx) {
  const TelemetryState& s = ctx.state;
  switch (s.FrameLen) {
    case kBeaconFrameLen: return detail::DecodeBeacon(ctx);
    case kPowerFrameLen:
      return s.PowerCountValue() >= kRecordCapacity ? FrameUse::NotStored : detail::DecodePower(ctx);
    case kSensorFrameLen:
      return s.SensorCount >= kRecordCapacity ? FrameUse::NotStored : detail::DecodeSensor(ctx);
    default: return FrameUse::Ignored;
  }
}

// How many FrameBuf positions, from 1, a frame read now can still be used
// for: all of them while a list has room; once both lists are full, only a
// beacon's 1..39, which hold a timestamp's 2..20 too. Nothing reads the
// positions past that while the lists stay full, so a reader may leave them
// as they are: a large capture's frames then cost their counting only. The
// lists empty again only by ClearTelemetry; a reader then keeps every
// position again from the next frame on.
inline int FrameBufInUse(const TelemetryState& s) {
  const bool full = s.SensorCount >= kRecordCapacity && s.PowerCountValue() >= kRecordCapacity;
  return full ? kBeaconFrameLen : kFrameBufSize;
}

// The same for a load: a listener to every frame needs the whole of each.
inline int FrameBufInUse(const LoadContext& ctx) {
  return ctx.listener != nullptr ? kFrameBufSize : FrameBufInUse(ctx.state);
}

// What a reader does with a frame: decodes it, then tells the load's
// listener, if any, what came of it.
inline FrameUse HandToDecoder(LoadContext& ctx) {
  const FrameUse use = DecodeFrame(ctx);
  if (ctx.listener != nullptr) ctx.listener->FrameDecoded(ctx.state, use);
  return use;
}

}  // namespace kestavon
