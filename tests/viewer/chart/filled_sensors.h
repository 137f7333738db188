// Sensor records for chart tests: record n carries n * 10 + slot in every
// sensor slot and a receive time at second 7 of minute n % 60.
#pragma once

#include <string>

#include "decode/telemetry_state.h"

namespace kestavon::testing {

inline void FillSensors(TelemetryState& state, int count) {
  for (int n = 1; n <= count; ++n) {
    TlmRecord& r = state.SensorRecs.slot(n);
    r.RxTime = "2016-04-03 14:" + std::string(n % 60 < 10 ? "0" : "") + std::to_string(n % 60) + ":07";
    for (int s = 0; s <= 10; ++s) r.Values[static_cast<size_t>(s)] = n * 10 + s;
  }
  state.SensorCount = count;
}

}  // namespace kestavon::testing
