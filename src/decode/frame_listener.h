// What the decoder made of a frame, and the hook through which a reader
// tells someone beside the window (the mission archive) about every frame it
// hands to the decoder.
#pragma once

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

// Told about each frame right after the decoder has taken it: FrameBuf
// positions 1..FrameLen (as far as 512) hold the frame as the decoder saw it,
// RxStamp its receive time, and a stored record is the last of its list
// (SensorCount / PowerCount). The listener only reads; it must not throw.
// While a listener is attached the readers fill every FrameBuf position a
// frame reaches, also once both lists are full, so it sees whole frames.
class FrameListener {
 public:
  virtual ~FrameListener() = default;
  virtual void FrameDecoded(const TelemetryState& state, FrameUse use) = 0;
};

}  // namespace kestavon
