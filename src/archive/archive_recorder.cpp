/*
 * Turns each decoded data frame into an ArchivedFrame and adds it to the store. Counts of added
 * and already-held frames collect in pending_ and move into counts_ only after a commit succeeds,
 * corrected by what the commit found already present. The first failure is kept in failure_; after
 * it, frames are ignored and commits are refused. A frame that names a valid station of its own is
 * added under a store batch for that station, opened with the batch's time.
 */
#include "archive/archive_recorder.h"

#include "archive/archive_time.h"
#include "archive/station_name.h"
#include "decode/frame_listener.h"
#include "decode/windows1252.h"

namespace kestavon::archive {

ArchiveRecorder::ArchiveRecorder(ArchiveStore& store) : store_(store) {}

// Only the first failure is kept; later ones are dropped so the cause that stopped the run is what
// is reported.
void ArchiveRecorder::Fail(Status status) {
  if (failure_.ok()) failure_ = std::move(status);
}

Status ArchiveRecorder::BeginBatch(std::string_view station, int64_t addedAtUtc) {
  // A name that would break the exports' lines is refused, not stored.
  if (std::string problem = StationNameProblem(station); !problem.empty()) {
    Fail(Status::Failed(problem + "; nothing was added"));
    return failure_;
  }
  Status status = store_.BeginBatch(station, addedAtUtc);
  if (!status.ok()) Fail(status);
  batchStation_ = station;
  batchAddedAt_ = addedAtUtc;
  // The store's batch is now this station, so TakeStationOf opens another batch only when a frame
  // needs a different one.
  currentStation_ = batchStation_;
  return status;
}

void ArchiveRecorder::TakeStationOf(std::string_view station) {
  // A name the archive would refuse leaves the frame with the batch's.
  const std::string_view wanted = !station.empty() && StationNameProblem(station).empty() ? station : batchStation_;
  // The same station as the store's batch needs no new batch.
  if (wanted == currentStation_) return;
  if (Status status = store_.BeginBatch(wanted, batchAddedAt_); !status.ok()) return Fail(status);
  currentStation_ = wanted;
}

Status ArchiveRecorder::BeginSource(std::string_view source) {
  place_ = 0;
  if (!failure_.ok()) return failure_;
  Status status = store_.BeginSource(source);
  if (!status.ok()) Fail(status);
  return status;
}

void ArchiveRecorder::FrameDecoded(const DecodedFrame& decoded) {
  // The place advances for every frame, ignored ones and those of type Other included, so places
  // count all frames of the source.
  const int64_t place = place_++;
  if (decoded.use == FrameUse::Ignored || !failure_.ok()) return;
  ArchivedFrame frame;
  switch (decoded.type) {
    case FrameType::Beacon:
      frame.kind = FrameKind::Beacon;
      // beaconUtf8 is a view, so the converted text is kept in a member that outlives the Add
      // call.
      beacon_ = Windows1252ToUtf8(decoded.beaconText);
      frame.beaconUtf8 = beacon_;
      break;
    case FrameType::Sensor: frame.kind = FrameKind::Sensor; break;
    case FrameType::Power: frame.kind = FrameKind::Power; break;
    case FrameType::Other: return;
  }
  frame.rxText = decoded.rxText;
  frame.rxUtc = decoded.rxSeconds;
  frame.rxInStationForm = frame.rxUtc && InStationForm(decoded.rxText);
  frame.bytes = decoded.bytes;
  frame.place = place;
  if (decoded.clock) frame.obcSeconds = SecondsOf(*decoded.clock);
  frame.values = decoded.values;
  // A frame without its own station still goes through TakeStationOf when the store is on another
  // station, which takes it back to the batch's.
  if (!decoded.station.empty() || currentStation_ != batchStation_) {
    TakeStationOf(decoded.station);
    if (!failure_.ok()) return;
  }
  ++seen_;
  bool added = false;
  if (Status status = store_.Add(frame, added); !status.ok()) return Fail(status);
  if (!open_) {
    open_ = true;
    opened_ = std::chrono::steady_clock::now();
  }
  if (!added) {
    ++pending_.already;
  } else if (frame.kind == FrameKind::Sensor) {
    ++pending_.sensor;
  } else if (frame.kind == FrameKind::Power) {
    ++pending_.power;
  } else {
    ++pending_.beacon;
  }
  // The clock is read every few hundred frames: a second of work is far more.
  if ((seen_ & 255) == 0) CommitIfDue();
}

Status ArchiveRecorder::CommitPending() {
  open_ = false;
  Status status = store_.Commit();
  if (!status.ok()) {
    Fail(status);
    return status;
  }
  const FoundAtCommit found = store_.FoundAtLastCommit();
  // Frames Add called added but the commit found present move to already: 10 pending sensor frames
  // with 3 found leave 7 added and add 3 to already.
  pending_.sensor -= found.sensor;
  pending_.power -= found.power;
  pending_.beacon -= found.beacon;
  pending_.already += found.Total();
  counts_.sensor += pending_.sensor;
  counts_.power += pending_.power;
  counts_.beacon += pending_.beacon;
  counts_.already += pending_.already;
  pending_ = AddCounts{};
  return status;
}

Status ArchiveRecorder::CommitIfDue() {
  if (!open_ || !failure_.ok()) return failure_;
  if (!store_.TransactionFull() && std::chrono::steady_clock::now() - opened_ < interval_) return Status::Ok();
  return CommitPending();
}

Status ArchiveRecorder::CommitNow() {
  if (!open_ || !failure_.ok()) return failure_;
  return CommitPending();
}

Status ArchiveRecorder::Finish() {
  // A commit failure is recorded by Fail, so failure_ carries it.
  if (failure_.ok()) CommitPending();
  return failure_;
}

}  // namespace kestavon::archive
