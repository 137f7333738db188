#include "archive/archive_copy.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "archive/archive_blocks.h"
#include "archive/archive_time.h"
#include "archive/frame_read_ahead.h"

namespace kestavon::archive {
namespace {

// Frames per commit when the store does not say sooner: a bound on what a
// failure rolls back.
constexpr long long kFramesPerCommit = 32768;

class Copier {
 public:
  Copier(ArchiveStore& to, int64_t addedAtUtc, AddCounts& counts) : to_(to), addedAt_(addedAtUtc), counts_(counts) {}

  // A new batch whenever the station changes, and a source whenever the
  // source does: a batch's frames then come in the order read, after the
  // frames of every batch before.
  bool Switch(std::optional<std::string_view> station, std::string_view source) {
    if (!begun_ || station != station_) {
      station_ = station ? std::optional<std::string>(*station) : std::nullopt;
      begun_ = true;
      haveSource_ = false;
      if (!Check(to_.BeginBatch(station.value_or(""), addedAt_))) return false;
    }
    if (!haveSource_ || source != source_) {
      source_.assign(source);
      haveSource_ = true;
      if (!Check(to_.BeginSource(source_))) return false;
    }
    return true;
  }

  bool Copy(const StoredFrame& stored) {
    if (!Switch(stored.station, stored.source)) return false;
    ArchivedFrame frame;
    frame.rxText = stored.rxText;
    frame.rxUtc = stored.rxUtc;
    frame.rxInStationForm = stored.rxUtc && InStationForm(stored.rxText);
    frame.bytes = stored.bytes;
    // Frames without a receive time are told apart by their place in their
    // source: here, their count among the frames of that source read so far.
    frame.place = places_[source_]++;
    frame.kind = stored.kind;
    frame.obcSeconds = stored.obcSeconds;
    frame.values = stored.values;
    frame.beaconUtf8 = stored.beaconUtf8;
    // A frame's first reception meets the target's frames as any station's
    // frame does: another station's frame of the same bytes within the
    // window is this one (stations that each copy their own archive into a
    // shared one make one frame with both receptions). Its further
    // receptions stay receptions of the frame just copied.
    frame.asItWas = false;
    bool added = false;
    if (!Check(to_.Add(frame, added))) return false;
    if (stored.rxUtc) lastInstant_ = stored.rxUtc;
    for (const StoredReception& heard : stored.further) {
      if (!Switch(heard.station, heard.source)) return false;
      ArchivedFrame reception = frame;
      reception.rxText = heard.rxText;
      reception.rxUtc = heard.rxUtc;
      reception.rxInStationForm = InStationForm(heard.rxText);
      reception.asItWas = false;
      reception.receptionOf = &frame;
      bool taken = false;  // a reception is no frame: it counts in neither figure
      if (!Check(to_.Add(reception, taken))) return false;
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
    if (++inTransaction_ >= kFramesPerCommit || to_.TransactionFull()) return Commit();
    return true;
  }

  bool Commit() {
    if (inTransaction_ == 0) return true;
    inTransaction_ = 0;
    if (!Check(to_.Commit())) return false;
    if (lastInstant_) committedNewest_ = lastInstant_;
    const FoundAtCommit found = to_.FoundAtLastCommit();
    counts_.sensor += pending_.sensor - found.sensor;
    counts_.power += pending_.power - found.power;
    counts_.beacon += pending_.beacon - found.beacon;
    counts_.already += pending_.already + found.Total();
    pending_ = AddCounts{};
    return true;
  }

  const Status& Failure() const { return failure_; }
  const std::optional<int64_t>& CommittedNewest() const { return committedNewest_; }

 private:
  bool Check(Status status) {
    if (status.ok()) return true;
    failure_ = std::move(status);
    return false;
  }

  ArchiveStore& to_;
  int64_t addedAt_;
  AddCounts& counts_;
  AddCounts pending_;
  long long inTransaction_ = 0;
  bool begun_ = false;
  std::optional<std::string> station_;
  bool haveSource_ = false;
  std::string source_;
  std::map<std::string, int64_t> places_;
  std::optional<int64_t> lastInstant_;
  std::optional<int64_t> committedNewest_;
  Status failure_;
};

}  // namespace

Status CopyFrames(ArchiveStore& from, ArchiveStore& to, int64_t addedAtUtc, AddCounts& counts,
                  const FrameRange& range, std::optional<int64_t>* newest) {
  counts = AddCounts{};
  Copier copier(to, addedAtUtc, counts);
  const auto copy = [&](const StoredFrame& frame) { return copier.Copy(frame); };
  // The source is read ahead while the target commits, unless they are one.
  Status read;
  if (&from == &to) {
    read = from.Scan(range, copy);
  } else {
    FrameReadAhead frames(from, range);
    read = frames.Each(copy);
  }
  if (copier.Failure().ok() && read.ok()) copier.Commit();
  if (newest != nullptr && copier.CommittedNewest()) *newest = copier.CommittedNewest();
  if (!copier.Failure().ok()) return copier.Failure();
  return read;
}

Status CopyFingerprint(ArchiveStore& store, std::string& fingerprint, long long& frames) {
  std::array<long long, 3> byKind{};
  std::optional<int64_t> first, last;
  Status status = store.ScanBlockSpans(kBlockLevels - 1, {}, std::nullopt, [&](const BlockSpan& block) {
    byKind[static_cast<size_t>(block.kind)] += block.count;
    first = std::min(first.value_or(block.firstTime), block.firstTime);
    last = std::max(last.value_or(block.lastTime), block.lastTime);
    return true;
  });
  if (!status.ok()) return status;
  // Frames without a receive time are in no block; a scan of everything
  // gives them first.
  long long untimed = 0;
  status = store.Scan({}, [&](const StoredFrame& frame) {
    if (frame.rxUtc) return false;
    ++untimed;
    return true;
  });
  if (!status.ok()) return status;
  // A station that heard frames the archive held already adds receptions
  // alone.
  long long further = 0;
  status = store.FurtherReceptions(further);
  if (!status.ok()) return status;
  frames = byKind[0] + byKind[1] + byKind[2] + untimed;
  fingerprint = "receptions " + std::to_string(further) + ", beacon " + std::to_string(byKind[0]) + ", sensor " + std::to_string(byKind[1]) + ", power " +
                std::to_string(byKind[2]) + ", untimed " + std::to_string(untimed) + ", from " +
                std::to_string(first.value_or(0)) + " to " + std::to_string(last.value_or(0));
  return Status::Ok();
}

Status CopyNewFrames(ArchiveStore& from, const std::string& fromName, ArchiveStore& to, int64_t addedAtUtc,
                     AddCounts& counts) {
  counts = AddCounts{};
  std::string fingerprint;
  long long frames = 0;
  if (Status read = CopyFingerprint(from, fingerprint, frames); !read.ok()) return read;
  const std::string name = "copied from " + fromName;
  std::optional<std::string> kept;
  if (Status read = to.Bookmark(name, kept); !read.ok()) return read;
  if (kept == fingerprint) {
    counts.already = frames;
    return Status::Ok();
  }
  if (Status copied = CopyFrames(from, to, addedAtUtc, counts); !copied.ok()) return copied;
  // An archive that keeps no bookmarks is copied whole each time.
  if (to.SetBookmark(name, fingerprint).ok()) return to.Commit();
  return Status::Ok();
}

std::string CopiedText(const AddCounts& counts) {
  return "copied " + std::to_string(counts.Added()) + " frames (sensor " + std::to_string(counts.sensor) +
         ", power " + std::to_string(counts.power) + ", beacon " + std::to_string(counts.beacon) + "), " +
         std::to_string(counts.already) + " already there";
}

}  // namespace kestavon::archive
