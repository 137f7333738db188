// A fresh telemetry state with ISO regional forms and its decoder, as the
// readers work on them, and a recording of the load listening to it.
#pragma once

#include <gtest/gtest.h>

#include "decode/frame_decoder.h"
#include "support/frames.h"
#include "support/recording_load.h"

namespace kestavon::test {

class LoadFixture : public ::testing::Test {
 protected:
  LoadFixture() { ctx.AddListener(&window); }

  // FrameBuf positions from..to.
  Bytes Buf(int from, int to) const {
    return Bytes(state.FrameBuf.begin() + from, state.FrameBuf.begin() + to + 1);
  }

  TelemetryState state;
  RegionalForms forms;  // ISO forms: 2016-04-03 14:05:09
  RecordingLoad window;
  FrameDecoder ctx{state, forms};
};

}  // namespace kestavon::test
