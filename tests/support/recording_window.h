// A WindowLink that remembers what the core asked of the window.
#pragma once

#include <string>
#include <vector>

#include "decode/window_link.h"

namespace kestavon::test {

struct RecordingWindow final : WindowLink {
  std::vector<bool> busy;
  std::vector<std::string> statuses;
  std::vector<long long> lineCounters;
  int eventPasses = 0;
  // The pass (counted from 1) from which on the load is told to stop; 0: never.
  int cancelAtPass = 0;
  std::vector<std::string> beacons;
  std::vector<std::string> messages;

  void SetBusyPointer(bool on) override { busy.push_back(on); }
  void ShowStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ShowLineCounter(long long index) override { lineCounters.push_back(index); }
  bool ProcessPendingEvents() override {
    ++eventPasses;
    return cancelAtPass == 0 || eventPasses < cancelAtPass;
  }
  void BeaconChanged(std::string_view text) override { beacons.emplace_back(text); }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
};

}  // namespace kestavon::test
