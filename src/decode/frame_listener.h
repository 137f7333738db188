// What the decoder made of each frame, told to whoever listens: the window,
// the live session, the mission archive, the headless run.
#pragma once

#include <cstdint>

#include "decode/channel_table.h"

namespace kestavon {

struct TelemetryState;

// What DecodeFrame made of a frame, so that the readers can tell the user
// what was dropped.
enum class FrameUse {
  Ignored,             // a length that is no frame kind
  Beacon,              // BeaconText replaced
  Stored,              // a record appended
  StoredWithoutClock,  // a sensor record started, but its clock was no valid date and time
  NotStored,           // a sensor or power frame that met a full list
};

// One decoded frame: what became of it and, for a sensor or power frame,
// which list it was for and the index (from 1) of the record it made there
// (0 when it made none).
struct FrameOutcome {
  FrameUse use = FrameUse::Ignored;
  RecordListKind list = RecordListKind::Sensor;
  int32_t index = 0;
};

// Told about each frame right after the decoder has taken it: FrameBuf
// positions 1..FrameLen (as far as 512) hold the frame as the decoder saw it,
// RxStamp its receive time. A listener only reads; it must not throw.
// While a listener that needs whole frames is attached, the readers fill
// every FrameBuf position a frame reaches, also once both lists are full.
class FrameListener {
 public:
  virtual ~FrameListener() = default;
  virtual void FrameDecoded(const TelemetryState& state, const FrameOutcome& outcome) = 0;
  // False for a listener that reads only what the decoder stored (records,
  // BeaconText): the readers may then skip the bytes of frames that a full
  // list cannot take, which is most of a large capture.
  virtual bool NeedsWholeFrames() const { return true; }
};

}  // namespace kestavon
