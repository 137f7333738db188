// Turns the frame in FrameBuf into telemetry. The kind is told by FrameLen
// alone (counted with the KISS command byte):
//   39  beacon frame  bytes 18..39 become BeaconText
//   117 sensor frame  clock in bytes 18..23, eleven little-endian fields
//   169 power frame   thirteen big-endian fields
// Any other length is ignored. Byte numbers are FrameBuf positions.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame_listener.h"
#include "regional_forms.h"
#include "telemetry_state.h"

namespace kestavon {

inline constexpr int kBeaconFrameLen = 39;
inline constexpr int kSensorFrameLen = 117;
inline constexpr int kPowerFrameLen = 169;

// The sink every reader hands its frames to. A reader writes a frame's bytes
// into FrameBuf from position 1 (as far as PositionsInUse()), sets FrameLen
// and, for the frames that carry it, RxStamp, and then calls TakeFrame. What
// the buffer holds beyond a frame is carried over to the next one, as the
// decoding has always relied on. Each decoded frame is told to the listeners.
struct FrameDecoder {
  FrameDecoder(TelemetryState& telemetry, const RegionalForms& regionalForms)
      : state(telemetry), forms(regionalForms) {}

  TelemetryState& state;
  const RegionalForms& forms;
  // The station a capture names for the frame being taken (a SatNOGS file's
  // observer), told to the listeners with it; empty when it names none.
  std::string_view frameStation;

  // Listeners are told in the order they were added; not owned.
  void AddListener(FrameListener* listener) {
    // While no listener needs whole frames, the clocks of frames a full list
    // did not take are not read: the latest clock is the decoder's own again.
    if (wholeFrameListeners_ == 0) latestClock_ = state.LastObcTime;
    listeners_.push_back(listener);
    if (listener->NeedsWholeFrames()) ++wholeFrameListeners_;
  }
  void RemoveListener(FrameListener* listener) {
    const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found == listeners_.end()) return;
    listeners_.erase(found);
    if (listener->NeedsWholeFrames()) --wholeFrameListeners_;
  }

  // Decodes the frame in FrameBuf and tells the listeners what came of it.
  inline FrameUse TakeFrame();
  // How many FrameBuf positions, from 1, a frame read now needs.
  inline int PositionsInUse() const;

 private:
  void Tell(FrameUse use);
  // Reads the clock and values of a frame a full list did not take into the
  // frame told to the listeners.
  void ReadUnstored(DecodedFrame& frame);
  std::vector<FrameListener*> listeners_;
  int wholeFrameListeners_ = 0;
  // The clock of the latest sensor frame, also one a full list did not take
  // (which LastObcTime does not follow): a power frame's clock.
  std::optional<DateTime> latestClock_;
  // The values of a frame that no record holds.
  std::array<double, kChannelCount> unstoredValues_{};
};

// Attaches a listener for as long as it lives.
class ListeningTo {
 public:
  ListeningTo(FrameDecoder& decoder, FrameListener* listener) : decoder_(decoder), listener_(listener) {
    if (listener_ != nullptr) decoder_.AddListener(listener_);
  }
  ~ListeningTo() {
    if (listener_ != nullptr) decoder_.RemoveListener(listener_);
  }
  ListeningTo(const ListeningTo&) = delete;
  ListeningTo& operator=(const ListeningTo&) = delete;

 private:
  FrameDecoder& decoder_;
  FrameListener* listener_;
};

// Decodes the current frame. Never fails to the caller: a sensor frame whose
// clock is not a valid date and time keeps its started record (RxTime only,
// empty ObcTime, zero values); a frame whose list holds kRecordCapacity records
// is dropped and the count stays at the capacity.
// (Inline below: it runs for every frame of a capture, and once the lists
// are full nearly every frame ends at the capacity check.)
inline FrameUse DecodeFrame(FrameDecoder& ctx);

// The three frame kinds; DecodeFrame has checked that the list has room.
namespace detail {
FrameUse DecodeBeacon(FrameDecoder& ctx);
FrameUse DecodeSensor(FrameDecoder& ctx);
FrameUse DecodePower(FrameDecoder& ctx);
}  // namespace detail

inline FrameUse DecodeFrame(FrameDecoder& ctx) {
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

inline int FrameDecoder::PositionsInUse() const {
  return wholeFrameListeners_ == 0 ? FrameBufInUse(state) : kFrameBufSize;
}

inline FrameUse FrameDecoder::TakeFrame() {
  const FrameUse use = DecodeFrame(*this);
  if (!listeners_.empty()) Tell(use);
  return use;
}

}  // namespace kestavon
