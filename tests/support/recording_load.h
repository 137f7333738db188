// Stands in for whoever runs a load: remembers the files announced, the
// progress reports (and the server log's line counters in them) and what
// the decoder made of each frame, and can stop the load at a given report.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "capture/capture_batch.h"
#include "capture/load_progress.h"
#include "decode/frame_listener.h"
#include "decode/telemetry_state.h"

namespace kestavon::test {

struct RecordingLoad final : FrameListener {
  std::vector<std::string> statuses;  // the files announced, in order
  std::vector<LoadProgress> reports;
  std::vector<long long> lineCounters;  // the reports' lines, where they had one
  int eventPasses = 0;                  // progress reports
  // The report (counted from 1) from which on the load is told to stop; 0: never.
  int cancelAtPass = 0;
  std::vector<std::string> beacons;
  // What became of every frame the decoder took: use, list, record index.
  std::vector<std::tuple<FrameUse, RecordListKind, int>> outcomes;

  bool Pass(const LoadProgress& at) {
    reports.push_back(at);
    if (at.line >= 0) lineCounters.push_back(at.line);
    ++eventPasses;
    return cancelAtPass == 0 || eventPasses < cancelAtPass;
  }
  ProgressCallback Callback() {
    return [this](const LoadProgress& at) { return Pass(at); };
  }
  // For a reader on its own.
  ProgressReport Report() { return ProgressReport(Callback()); }
  // For a batch: files announced, progress reported.
  BatchSteps Steps() {
    BatchSteps steps;
    steps.fileStarting = [this](const std::string& path) { statuses.push_back(path); };
    steps.progress = Callback();
    return steps;
  }
  void FrameDecoded(const DecodedFrame& frame) override {
    outcomes.emplace_back(frame.use, frame.list, static_cast<int>(frame.index));
    if (frame.use == FrameUse::Beacon) beacons.emplace_back(frame.beaconText);
  }
  bool NeedsWholeFrames() const override { return false; }
};

}  // namespace kestavon::test
