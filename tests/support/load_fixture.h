// A fresh telemetry state with ISO regional forms and a recording window, as
// the readers and the decoder work on them.
#pragma once

#include <gtest/gtest.h>

#include "decode/load_context.h"
#include "support/frames.h"
#include "support/recording_window.h"

namespace kestavon::test {

class LoadFixture : public ::testing::Test {
 protected:
  // FrameBuf positions from..to.
  Bytes Buf(int from, int to) const {
    return Bytes(state.FrameBuf.begin() + from, state.FrameBuf.begin() + to + 1);
  }

  TelemetryState state;
  RegionalForms forms;  // ISO forms: 2016-04-03 14:05:09
  RecordingWindow window;
  LoadContext ctx{state, forms, window};
};

}  // namespace kestavon::test
