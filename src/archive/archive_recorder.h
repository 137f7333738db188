// Puts every data frame a load hands to the decoder into the archive, with
// what the decoder made of it. Attached to a load as its FrameListener.
//
// Every data frame is kept, also one that met a full record list, with the
// receive instant, on-board clock and values the decoder hands on for it (a
// listener that needs whole frames is told those of every frame).
//
// Frames are committed in transactions of about a second of work, so a run
// that is killed keeps every transaction that ended before.
#pragma once

#include <chrono>
#include <string>

#include "archive/archive_store.h"
#include "decode/frame_listener.h"

namespace kestavon::archive {

struct AddCounts {
  long long sensor = 0;  // frames added, by kind
  long long power = 0;
  long long beacon = 0;
  long long already = 0;  // data frames the archive held before
  long long Added() const { return sensor + power + beacon; }
};

class ArchiveRecorder final : public FrameListener {
 public:
  explicit ArchiveRecorder(ArchiveStore& store);

  // The batch's station (empty for none) and when it was added. A frame whose
  // capture names its own station (a SatNOGS file's observer) is kept under
  // that one, in a batch of the same time.
  Status BeginBatch(std::string_view station, int64_t addedAtUtc);
  // The frames from now on come from `source`; their places count from 0.
  Status BeginSource(std::string_view source);
  void FrameDecoded(const DecodedFrame& decoded) override;
  // Commits what is not yet; the first failure of the whole run, if any.
  Status Finish();
  // Commits now if the open transaction has run about a second, or holds
  // as much as the store takes at once.
  Status CommitIfDue();
  // Commits whatever was added since the last commit (a live run's timer).
  Status CommitNow();

  // The first failure; once set, nothing more is added.
  const Status& Failure() const { return failure_; }
  // The frames of committed transactions only: what a failure rolled back
  // is not counted as added.
  const AddCounts& Counts() const { return counts_; }
  long long FramesSeen() const { return seen_; }

  // The longest a transaction runs before it is committed.
  void SetCommitInterval(std::chrono::milliseconds interval) { interval_ = interval; }

 private:
  void Fail(Status status);
  Status CommitPending();

  ArchiveStore& store_;
  AddCounts counts_;
  AddCounts pending_;  // since the last commit
  Status failure_;
  int64_t place_ = 0;
  long long seen_ = 0;
  bool open_ = false;  // frames added since the last commit
  std::chrono::steady_clock::time_point opened_;
  std::chrono::milliseconds interval_{1000};
  void TakeStationOf(std::string_view station);
  std::string batchStation_;    // as BeginBatch gave it
  std::string currentStation_;  // the station of the store's batch now
  int64_t batchAddedAt_ = 0;
  std::string beacon_;
};

}  // namespace kestavon::archive
