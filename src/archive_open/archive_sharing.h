// A station that shares while it receives: the frames its run commits to
// its own archive (the primary copy) are copied to a shared archive by a
// thread of their own, so that a slow or absent server never holds up the
// recording. While the shared archive cannot be reached the frames wait in
// the station's archive, which keeps a bookmark of the newest receive
// instant the shared one has confirmed; a restart of either side goes on
// from there, and a frame sent twice is stored once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "archive/archive_recorder.h"
#include "archive/archive_store.h"

namespace kestavon::archive {

class ArchiveSharing {
 public:
  struct Options {
    // A round at least this often, also without a Nudge.
    std::chrono::milliseconds interval{1000};
    // After a failed round, the wait before the next.
    std::chrono::milliseconds retry{2000};
  };
  // What the sharing has to say (the server went away, came back), as a
  // line without the program's name; called on the sharing's thread.
  using Say = std::function<void(const std::string&)>;

  // Starts sharing the frames of the station archive at `station` into the
  // shared archive at `shared`. Fails, with nothing started, when the
  // station's archive cannot be opened; a shared archive that cannot be
  // reached yet is said and tried again.
  static Status Start(const std::string& station, const std::string& shared, Options options, Say say,
                      std::unique_ptr<ArchiveSharing>& sharing);
  // A last round (within `patience` while the server answers), then the
  // thread ends. What is not shared by then waits for the next run.
  void Finish(std::chrono::milliseconds patience);
  ~ArchiveSharing();

  // The station committed frames: a round now.
  void Nudge();
  // The frames the shared archive took from this run, and whether the last
  // round reached it.
  AddCounts Shared() const;
  bool LastRoundFailed() const;

  // The bookmark the station's archive keeps for a shared archive.
  static std::string BookmarkName(const std::string& shared);

 private:
  ArchiveSharing(std::unique_ptr<ArchiveStore> station, std::string shared, Options options, Say say);
  void Run();
  // One copy of what the shared archive may lack; false when it failed.
  bool Round();

  std::unique_ptr<ArchiveStore> station_;
  std::unique_ptr<ArchiveStore> target_;
  const std::string shared_;
  const std::string shown_;
  const Options options_;
  const Say say_;
  std::optional<int64_t> confirmed_;  // the bookmark: the newest instant the shared archive holds

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool nudged_ = false;
  bool finishing_ = false;
  std::chrono::steady_clock::time_point deadline_;
  AddCounts shared_counts_;
  bool lastFailed_ = false;
  std::string lastFailure_;
  std::thread thread_;
};

}  // namespace kestavon::archive
