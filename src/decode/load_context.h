// What a load works on: the shared telemetry, the user's regional forms (for
// the on-board clock texts), the window it reports to and, optionally, a
// listener to every decoded frame.
#pragma once

#include "frame_listener.h"
#include "regional_forms.h"
#include "telemetry_state.h"
#include "window_link.h"

namespace kestavon {

struct LoadContext {
  TelemetryState& state;
  const RegionalForms& forms;
  WindowLink& window;
  // Told about every frame handed to the decoder; none by default.
  FrameListener* listener = nullptr;
};

}  // namespace kestavon
