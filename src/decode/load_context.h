// What a load works on: the shared telemetry, the user's regional forms (for
// the on-board clock texts) and the window it reports to.
#pragma once

#include "regional_forms.h"
#include "telemetry_state.h"
#include "window_link.h"

namespace kestavon {

struct LoadContext {
  TelemetryState& state;
  const RegionalForms& forms;
  WindowLink& window;
};

}  // namespace kestavon
