// Shared pieces of the fuzz targets: a fresh telemetry state per input, a
// listener that counts beacons, and checks that stop the run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "decode/frame_decoder.h"
#include "decode/frame_listener.h"
#include "decode/telemetry_state.h"

namespace kestavon::fuzz {

// A broken invariant is a finding: stop at once so the fuzzer keeps the input
// (and the regression driver fails).
#define KESTAVON_FUZZ_CHECK(condition) \
  do {                                 \
    if (!(condition)) __builtin_trap(); \
  } while (0)

class CountingListener final : public FrameListener {
 public:
  void FrameDecoded(const DecodedFrame& frame) override {
    if (frame.use == FrameUse::Beacon) ++beaconChanges;
  }
  bool NeedsWholeFrames() const override { return false; }
  int beaconChanges = 0;
};

constexpr int32_t kNearlyFullCount = kRecordCapacity - 2;

// A telemetry state as at start-up, optionally with lists close to full so
// that a few frames of fuzz input reach the capacity. The states are made
// once and reset between inputs: building the 20000 empty records anew for
// every input would slow the fuzzer down by two orders of magnitude.
inline TelemetryState& FreshState(int which, bool nearlyFull) {
  static std::unique_ptr<TelemetryState> states[3];
  static bool wasNearlyFull[3] = {false, false, false};
  auto& state = states[which];
  if (!state) {
    state = std::make_unique<TelemetryState>();
  } else {
    // Only records up to the counts can have been written.
    const int32_t first = wasNearlyFull[which] ? kNearlyFullCount + 1 : 1;
    for (int32_t n = first; n <= state->SensorCount; ++n) state->SensorRecs.slot(n) = TlmRecord{};
    for (int32_t n = first; n <= state->PowerCountValue(); ++n) state->PowerRecs.slot(n) = TlmRecord{};
    state->FrameBuf.fill(0);
    state->FrameLen = 0;
    state->RxStamp.clear();
    state->LastObcTime.reset();
    state->BeaconText.clear();
    state->SensorCount = 0;
    state->PowerCount.reset();
  }
  wasNearlyFull[which] = nearlyFull;
  if (nearlyFull) {
    state->SensorCount = kNearlyFullCount;
    state->PowerCount = kNearlyFullCount;
  }
  return *state;
}

// Invariants that hold after any input whatsoever.
inline void CheckInvariants(const TelemetryState& s) {
  KESTAVON_FUZZ_CHECK(s.SensorCount >= 0 && s.SensorCount <= kRecordCapacity);
  KESTAVON_FUZZ_CHECK(!s.PowerCount || (*s.PowerCount >= 1 && *s.PowerCount <= kRecordCapacity));
  KESTAVON_FUZZ_CHECK(s.FrameLen >= 0);
  KESTAVON_FUZZ_CHECK(s.RxStamp.size() <= 19);
  KESTAVON_FUZZ_CHECK(s.BeaconText.empty() || s.BeaconText.size() == 22);
}

inline bool SameRecord(const TlmRecord& a, const TlmRecord& b) {
  return a.RxTime == b.RxTime && a.ObcTime == b.ObcTime && a.Values == b.Values;
}

// The frame buffer as far as anything still reads it: once both lists are
// full a reader keeps only the positions a beacon or a timestamp uses, and
// what lies past them is left from earlier frames.
inline bool SameFrameBuf(const TelemetryState& a, const TelemetryState& b) {
  const int inUse = std::max(FrameBufInUse(a), FrameBufInUse(b));
  return std::equal(a.FrameBuf.begin() + 1, a.FrameBuf.begin() + 1 + inUse, b.FrameBuf.begin() + 1);
}

// Everything a reader or the decoder can change and anything can still see,
// compared between two states that started equal.
inline bool SameState(const TelemetryState& a, const TelemetryState& b) {
  if (!SameFrameBuf(a, b) || a.FrameLen != b.FrameLen || a.RxStamp != b.RxStamp) return false;
  if (a.LastObcTime != b.LastObcTime || a.BeaconText != b.BeaconText) return false;
  if (a.SensorCount != b.SensorCount || a.PowerCount != b.PowerCount) return false;
  for (int n = 1; n <= a.SensorCount; ++n) {
    if (!SameRecord(a.SensorRecs.at(n), b.SensorRecs.at(n))) return false;
  }
  for (int n = 1; n <= a.PowerCountValue(); ++n) {
    if (!SameRecord(a.PowerRecs.at(n), b.PowerRecs.at(n))) return false;
  }
  return true;
}

}  // namespace kestavon::fuzz
