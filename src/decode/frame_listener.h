// What the decoder made of each frame, told to whoever listens: the window,
// the live session, the mission archive, the headless run.
#pragma once

#include "decode/decoded_frame.h"

namespace kestavon {

// Told about each frame right after the decoder has taken it, with the one
// value that says all a listener may use of it. A listener only reads; it
// must not throw. While a listener that needs whole frames is attached, the
// readers fill every FrameBuf position a frame reaches, also once both lists
// are full, and the decoder reads the clock and values of the frames a full
// list cannot take too.
class FrameListener {
 public:
  virtual ~FrameListener() = default;
  virtual void FrameDecoded(const DecodedFrame& frame) = 0;
  // False for a listener that reads only what the decoder stored (records,
  // the beacon): the readers may then skip the bytes of frames that a full
  // list cannot take, which is most of a large capture.
  virtual bool NeedsWholeFrames() const { return true; }
};

}  // namespace kestavon
