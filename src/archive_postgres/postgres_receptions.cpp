// Who received what, on the server: the frames of a commit are matched with
// the archive's under the writers' lock, by the rule the SQLite file follows
// frame by frame. Another station's frame of the same bytes received within
// match_window_seconds is that frame received again (the nearest in time,
// on a tie the earliest); within one station frames stay apart by receive
// instant, text and bytes. The few frames near the commit's receive times
// are read in one statement, matched here in the order the frames came, and
// the outcome is written with COPY and set-wise updates.
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "archive/archive_blocks.h"
#include "archive/value_blob.h"
#include "archive_postgres/postgres_archive_store.h"

namespace kestavon::archive_postgres {
namespace {

using archive::Block;
using archive::FrameKind;



struct TextPairHash {
  size_t operator()(const std::pair<std::string_view, std::string_view>& pair) const {
    const size_t first = std::hash<std::string_view>()(pair.first);
    return first ^ (std::hash<std::string_view>()(pair.second) + 0x9e3779b97f4a7c15 + (first << 6) + (first >> 2));
  }
};


using Station = std::optional<std::string>;

// A reception other than a frame's row.
struct Heard {
  int64_t utc = 0;
  std::string rx;
  int64_t batch = 0;
  int64_t source = 0;
  int64_t arrival = 0;
  bool sent = false;  // in the table already
};

// A frame with a valid receive time that the archive holds or this commit
// adds: its key now and as the table has it, its row's reception, and the
// further ones.
struct Known {
  int64_t utc = 0;
  std::string rx;
  int64_t batch = 0;
  int64_t source = 0;
  int64_t arrival = 0;
  FrameKind kind = FrameKind::Sensor;
  int64_t tableUtc = 0;  // its key in the table (a new frame's: as inserted)
  std::string tableRx;
  bool moved = false;
  long staged = -1;  // a new frame: its staged index
  std::vector<Heard> heard;
};

}  // namespace

Status PostgresArchiveStore::ReadNearbyFrames(std::span<const Param> spans, Result& frames) {
  constexpr char kNearby[] =
      "SELECT f.rx_utc, f.rx, f.bytes, f.batch, f.source, f.arrival, f.kind FROM kestavon.frames f"
      " JOIN unnest($1::bigint[], $2::bigint[]) AS s(lo, hi) ON f.rx_utc BETWEEN s.lo AND s.hi"
      " WHERE f.origin = 0";
  // Those of other bytes cannot match. Nearly always the frames near a
  // commit's are few, and read whole; where they are many (a capture with
  // few receive times) the commit's bytes go to the server first, so that
  // a commit never reads every frame of a crowded second.
  const int64_t enough = 4 * static_cast<int64_t>(staged_.size()) + 1024;
  const Param limited[] = {spans[0], spans[1], Param::Int(enough)};
  frames = db_->Query(std::string(kNearby) + " LIMIT $3", limited);
  if (!frames.Ok()) return Failure("cannot write to the archive", frames);
  if (frames.Rows() < enough) return Status::Ok();
  std::string rows(binary_copy::Header());
  for (const Staged& frame : staged_) {
    if (!frame.rxUtc) continue;
    binary_copy::FieldCount(rows, 1);
    binary_copy::Bytes(rows, AsBytes(frame.bytes));
  }
  rows += binary_copy::Trailer();
  std::string error;
  if (!db_->BeginCopy("COPY staged_bytes FROM STDIN WITH (FORMAT binary)", error) || !db_->CopyData(rows, error) ||
      !db_->EndCopy(error)) {
    return Failure("cannot write to the archive", error.empty() ? db_->LastError() : error);
  }
  frames = db_->Query(std::string(kNearby) + " AND f.bytes IN (SELECT bytes FROM staged_bytes)", spans);
  if (!frames.Ok()) return Failure("cannot write to the archive", frames);
  return Status::Ok();
}

Status PostgresArchiveStore::PlanReceptions(ReceptionPlan& plan) {
  plan = ReceptionPlan{};
  plan.inserted.assign(staged_.size(), true);
  plan.moved.assign(staged_.size(), false);
  // The stations of the commit's batches, and of the batches of the
  // archive's frames and receptions read below; with one station in the
  // whole archive, frames match only frames of the same key.
  std::unordered_map<int64_t, Station> stationOf;
  int64_t width = 0;
  bool acrossStations = false;
  {
    std::set<Station> distinct;
    for (const BatchSlot& slot : slots_) {
      const Station station = slot.hasStation ? Station(slot.station) : std::nullopt;
      stationOf[slot.id] = station;
      distinct.insert(station);
    }
    if (distinct.size() == 1) {
      // Whether a batch of another station is there: through the index of
      // batches by station, whatever the number of batches (a station that
      // shares as it receives makes one every few seconds of a pass).
      const Station& ours = *distinct.begin();
      Result other = ours ? db_->Query("SELECT 1 FROM kestavon.batches WHERE station < $1 OR station > $1"
                                       " OR station IS NULL LIMIT 1",
                                       std::vector<Param>{Param::Bytes(AsBytes(*ours))})
                          : db_->Query("SELECT 1 FROM kestavon.batches WHERE station IS NOT NULL LIMIT 1");
      if (!other.Ok()) return Failure("cannot write to the archive", other);
      if (other.Rows() > 0) distinct.insert(Station("another"));
    }
    const bool explicitReceptions =
        std::any_of(staged_.begin(), staged_.end(), [](const Staged& frame) { return frame.receptionOf; });
    acrossStations = distinct.size() > 1 || explicitReceptions;
    if (acrossStations) {
      Result window = db_->Query("SELECT value FROM kestavon.settings WHERE name = 'match_window_seconds'");
      if (!window.Ok()) return Failure("cannot write to the archive", window);
      width = window.Rows() == 1 ? IntAt(window, 0, 0) : 30;
    }
  }

  // The spans of time the commit's frames can match in: their receive
  // instants, each widened by the window on both sides, in clusters. Spans
  // less than kJoinedGap apart are read as one, so that a commit of
  // consecutive frames reads one or a few.
  constexpr int64_t kJoinedGap = 600;
  std::vector<int64_t> instants;
  for (const Staged& frame : staged_) {
    if (frame.rxUtc) instants.push_back(*frame.rxUtc);
    if (frame.receptionOf) instants.push_back(frame.ofUtc);
  }
  if (instants.empty()) return Status::Ok();
  std::sort(instants.begin(), instants.end());
  std::vector<int64_t> los, his;
  for (const int64_t at : instants) {
    if (his.empty() || at - width > his.back() + kJoinedGap) {
      los.push_back(at - width);
      his.push_back(at + width);
    } else {
      his.back() = std::max(his.back(), at + width);
    }
  }
  const Param spans[] = {Param::Text(ArrayText(los)), Param::Text(ArrayText(his))};

  Result frames;
  if (Status read = ReadNearbyFrames(spans, frames); !read.ok()) return read;
  if (!acrossStations) {
    // One station in all: a frame is new unless the archive or an earlier
    // frame of the commit has its key. Frames of one key share their
    // instant, and few share one: they are compared by instant first.
    struct Keyed {
      int64_t utc;
      std::string_view rx;
      std::string_view bytes;
      size_t staged;  // SIZE_MAX: the archive's
    };
    std::vector<Keyed> keys;
    keys.reserve(static_cast<size_t>(frames.Rows()) + staged_.size());
    for (int row = 0; row < frames.Rows(); ++row) {
      keys.push_back({IntAt(frames, row, 0), AsText(frames.Bytes(row, 1)), AsText(frames.Bytes(row, 2)), SIZE_MAX});
    }
    for (size_t i = 0; i < staged_.size(); ++i) {
      if (staged_[i].rxUtc) keys.push_back({*staged_[i].rxUtc, staged_[i].rx, staged_[i].bytes, i});
    }
    // The archive's before the commit's, and the commit's in their order.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) { return a.utc < b.utc; });
    constexpr size_t kComparedInPairs = 32;  // more frames of one instant go through a hash set
    std::unordered_set<std::pair<std::string_view, std::string_view>, TextPairHash> seen;
    for (size_t first = 0; first < keys.size();) {
      size_t end = first + 1;
      while (end < keys.size() && keys[end].utc == keys[first].utc) ++end;
      if (end - first > kComparedInPairs) {
        seen.clear();
        for (size_t k = first; k < end; ++k) {
          if (!seen.insert({keys[k].rx, keys[k].bytes}).second && keys[k].staged != SIZE_MAX) {
            plan.inserted[keys[k].staged] = false;
          }
        }
      } else {
        for (size_t k = first + 1; k < end; ++k) {
          if (keys[k].staged == SIZE_MAX) continue;
          for (size_t j = first; j < k; ++j) {
            if (keys[j].rx == keys[k].rx && keys[j].bytes == keys[k].bytes) {
              plan.inserted[keys[k].staged] = false;
              break;
            }
          }
        }
      }
      first = end;
    }
    return Status::Ok();
  }

  std::deque<Known> known;
  std::unordered_map<std::string, std::vector<Known*>> byBytes;
  std::map<std::tuple<int64_t, std::string, std::string>, Known*> byKey;
  std::set<std::tuple<int64_t, std::string, std::string, int64_t>> heardAnywhere;  // utc, rx, bytes, batch
  {
    // Those of other bytes cannot match; they are left out here rather than
    // on the server, which would need the commit's bytes sent first.
    std::unordered_set<std::string_view> stagedBytes;
    for (const Staged& frame : staged_) {
      if (frame.rxUtc) stagedBytes.insert(frame.bytes);
    }
    for (int row = 0; row < frames.Rows(); ++row) {
      const std::string bytes = AsString(frames.Bytes(row, 2));
      if (!stagedBytes.contains(bytes)) continue;
      Known& frame = known.emplace_back();
      frame.utc = frame.tableUtc = IntAt(frames, row, 0);
      frame.rx = frame.tableRx = AsString(frames.Bytes(row, 1));
      frame.batch = IntAt(frames, row, 3);
      frame.source = IntAt(frames, row, 4);
      frame.arrival = IntAt(frames, row, 5);
      frame.kind = static_cast<FrameKind>(std::clamp<int64_t>(IntAt(frames, row, 6), 0, 2));
      byBytes[bytes].push_back(&frame);
      byKey[{frame.utc, frame.rx, bytes}] = &frame;
    }
    // The receptions of those frames, and those received in the spans
    // whatever frame they now belong to: a frame may have moved further
    // than the window from a reception of it.
    Result heard = db_->Query(
        "SELECT r.frame_utc, r.frame_rx, r.bytes, r.rx_utc, r.rx, r.batch FROM kestavon.receptions r"
        " JOIN unnest($1::bigint[], $2::bigint[]) AS s(lo, hi)"
        " ON r.frame_utc BETWEEN s.lo AND s.hi OR r.rx_utc BETWEEN s.lo AND s.hi",
        spans);
    if (!heard.Ok()) return Failure("cannot write to the archive", heard);
    for (int row = 0; row < heard.Rows(); ++row) {
      const std::string bytes = AsString(heard.Bytes(row, 2));
      if (!stagedBytes.contains(bytes)) continue;
      heardAnywhere.insert({IntAt(heard, row, 3), AsString(heard.Bytes(row, 4)), bytes, IntAt(heard, row, 5)});
      const auto frame = byKey.find({IntAt(heard, row, 0), AsString(heard.Bytes(row, 1)), bytes});
      if (frame == byKey.end()) continue;
      Heard reception;
      reception.utc = IntAt(heard, row, 3);
      reception.rx = AsString(heard.Bytes(row, 4));
      reception.batch = IntAt(heard, row, 5);
      reception.sent = true;
      frame->second->heard.push_back(std::move(reception));
    }
  }

  {
    std::vector<int64_t> unknown;
    for (const Known& frame : known) {
      if (!stationOf.contains(frame.batch)) unknown.push_back(frame.batch);
      for (const Heard& h : frame.heard) {
        if (!stationOf.contains(h.batch)) unknown.push_back(h.batch);
      }
    }
    for (const auto& heard : heardAnywhere) {
      if (!stationOf.contains(std::get<3>(heard))) unknown.push_back(std::get<3>(heard));
    }
    std::sort(unknown.begin(), unknown.end());
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    if (!unknown.empty()) {
      const Param ids[] = {Param::Text(ArrayText(unknown))};
      Result batches = db_->Query("SELECT id, station FROM kestavon.batches WHERE id = ANY($1::bigint[])", ids);
      if (!batches.Ok()) return Failure("cannot write to the archive", batches);
      for (int row = 0; row < batches.Rows(); ++row) {
        stationOf[IntAt(batches, row, 0)] =
            batches.IsNull(row, 1) ? std::nullopt : Station(AsString(batches.Bytes(row, 1)));
      }
    }
  }
  const auto stationOfBatch = [&](int64_t batch) -> Station {
    const auto found = stationOf.find(batch);
    return found == stationOf.end() ? std::nullopt : found->second;
  };
  const auto receivedBy = [&](const Known& frame, const Station& station) {
    if (stationOfBatch(frame.batch) == station) return true;
    return std::any_of(frame.heard.begin(), frame.heard.end(),
                       [&](const Heard& h) { return stationOfBatch(h.batch) == station; });
  };
  const auto hasOwn = [&](const Known& frame, int64_t utc, const std::string& rx, const Station& station) {
    return std::any_of(frame.heard.begin(), frame.heard.end(), [&](const Heard& h) {
      return h.utc == utc && h.rx == rx && stationOfBatch(h.batch) == station;
    });
  };
  // Whether the station has this reception already, with whatever frame.
  const auto receivedAlready = [&](const std::vector<Known*>& same, int64_t utc, const std::string& rx,
                                   const std::string& bytes, const Station& station) {
    if (std::any_of(same.begin(), same.end(), [&](const Known* k) { return hasOwn(*k, utc, rx, station); })) return true;
    for (auto at = heardAnywhere.lower_bound({utc, rx, bytes, std::numeric_limits<int64_t>::min()});
         at != heardAnywhere.end() && std::get<0>(*at) == utc && std::get<1>(*at) == rx && std::get<2>(*at) == bytes;
         ++at) {
      if (stationOfBatch(std::get<3>(*at)) == station) return true;
    }
    return false;
  };

  for (size_t i = 0; i < staged_.size(); ++i) {
    const Staged& frame = staged_[i];
    if (!frame.rxUtc) continue;
    const int64_t utc = *frame.rxUtc;
    const BatchSlot& slot = slots_[frame.slot];
    const Station station = slot.hasStation ? Station(slot.station) : std::nullopt;
    Heard reception{utc, frame.rx, slot.id, frame.source, slot.id << 40 | (frame.count & ((int64_t{1} << 40) - 1)),
                    false};
    std::vector<Known*>& same = byBytes[frame.bytes];
    const auto addNew = [&] {
      // A new frame: later frames of the commit may match it.
      Known& added = known.emplace_back();
      added.utc = added.tableUtc = utc;
      added.rx = added.tableRx = frame.rx;
      added.batch = slot.id;
      added.source = frame.source;
      added.arrival = reception.arrival;
      added.kind = frame.kind;
      added.staged = static_cast<long>(i);
      same.push_back(&added);
    };
    if (frame.receptionOf) {
      // A reception of a given frame (a copy of another archive).
      if (receivedAlready(same, utc, frame.rx, frame.bytes, station)) {
        plan.inserted[i] = false;
        continue;
      }
      Known* of = nullptr;
      for (Known* candidate : same) {
        if (candidate->utc == frame.ofUtc && candidate->rx == frame.ofRx) of = candidate;
      }
      if (!of) {
        addNew();  // the frame is not there (a copy of part of an archive): a frame of its own
        continue;
      }
      plan.inserted[i] = false;
      if (stationOfBatch(of->batch) == station && utc == of->utc && frame.rx == of->rx) continue;
      if (utc >= of->utc) {
        of->heard.push_back(std::move(reception));
        continue;
      }
      of->heard.push_back({of->utc, of->rx, of->batch, of->source, of->arrival, false});
      of->utc = reception.utc;
      of->rx = reception.rx;
      of->batch = reception.batch;
      of->source = reception.source;
      of->arrival = reception.arrival;
      of->moved = true;
      continue;
    }
    // The frame of the same key is this frame.
    Known* keyed = nullptr;
    for (Known* candidate : same) {
      if (candidate->utc == utc && candidate->rx == frame.rx) keyed = candidate;
    }
    if (keyed) {
      plan.inserted[i] = false;
      if (frame.asItWas) continue;
      if (stationOfBatch(keyed->batch) != station && !receivedAlready(same, utc, frame.rx, frame.bytes, station)) {
        keyed->heard.push_back(std::move(reception));
      }
      continue;
    }
    if (frame.asItWas) {
      addNew();
      continue;
    }
    // This station's reception of a frame that an earlier one has moved.
    if (receivedAlready(same, utc, frame.rx, frame.bytes, station)) {
      plan.inserted[i] = false;
      continue;
    }
    Known* nearest = nullptr;
    for (Known* candidate : same) {
      const int64_t distance = std::abs(candidate->utc - utc);
      if (distance > width || receivedBy(*candidate, station)) continue;
      if (!nearest || std::make_tuple(distance, candidate->utc, candidate->arrival) <
                          std::make_tuple(std::abs(nearest->utc - utc), nearest->utc, nearest->arrival)) {
        nearest = candidate;
      }
    }
    if (!nearest) {
      addNew();
      continue;
    }
    plan.inserted[i] = false;
    if (utc >= nearest->utc) {
      nearest->heard.push_back(std::move(reception));
      continue;
    }
    // An earlier reception: the frame moves to it, and its row's reception
    // becomes one of the others.
    nearest->heard.push_back({nearest->utc, nearest->rx, nearest->batch, nearest->source, nearest->arrival, false});
    nearest->utc = reception.utc;
    nearest->rx = reception.rx;
    nearest->batch = reception.batch;
    nearest->source = reception.source;
    nearest->arrival = reception.arrival;
    nearest->moved = true;
  }

  // The outcome, by the frames' final keys.
  std::set<std::tuple<int, int64_t, int>> remade;
  CopyRow copy;
  for (const auto& [bytes, frames] : byBytes) {
    for (const Known* frame : frames) {
      for (const Heard& h : frame->heard) {
        if (h.sent) continue;
        copy.Int(h.utc).Bytes(AsBytes(h.rx)).Bytes(AsBytes(bytes)).Int(h.batch).Int(h.source).Int(h.arrival);
        copy.Int(frame->utc).Bytes(AsBytes(frame->rx)).AppendTo(plan.receptionRows);
      }
      if (!frame->moved) continue;
      copy.Int(frame->tableUtc).Bytes(AsBytes(frame->tableRx)).Bytes(AsBytes(bytes)).Int(frame->utc);
      copy.Bytes(AsBytes(frame->rx)).Int(frame->batch).Int(frame->source).Int(frame->arrival);
      copy.AppendTo(frame->staged >= 0 ? plan.newMoveRows : plan.tableMoveRows);
      if (frame->staged >= 0) plan.moved[static_cast<size_t>(frame->staged)] = true;
      for (int level = 0; level < archive::kBlockLevels; ++level) {
        for (const int64_t at : {frame->tableUtc, frame->utc}) {
          remade.insert({level, archive::BlockIndex(level, at), static_cast<int>(frame->kind)});
        }
      }
    }
  }
  for (const auto& [level, index, kind] : remade) {
    Block block;
    block.level = level;
    block.index = index;
    block.kind = static_cast<FrameKind>(kind);
    plan.remake.push_back(block);
  }
  return Status::Ok();
}

Status PostgresArchiveStore::SendMoves(const std::string& rows) {
  if (rows.empty()) return Status::Ok();
  std::string error;
  if (!db_->BeginCopy("COPY staged_moves FROM STDIN", error) || !db_->CopyData(rows, error) || !db_->EndCopy(error)) {
    return Failure("cannot write to the archive", error.empty() ? db_->LastError() : error);
  }
  // Out, then in again: one frame may take the key another leaves, which
  // a single statement would find still taken.
  Result moved = db_->Run(
      "WITH gone AS (DELETE FROM kestavon.frames f USING staged_moves m"
      "  WHERE f.rx_utc = m.old_utc AND f.rx = m.old_rx AND f.bytes = m.bytes AND f.origin = 0"
      "  RETURNING m.new_utc, m.new_rx, f.bytes, f.origin, f.kind, f.obc, f.vals, f.beacon,"
      "   m.source, m.batch, m.arrival, f.id)"
      " INSERT INTO staged_moved SELECT * FROM gone");
  if (moved.Ok()) {
    moved = db_->Run(
        "INSERT INTO kestavon.frames(rx_utc, rx, bytes, origin, kind, obc, vals, beacon, source, batch, arrival, id)"
        " OVERRIDING SYSTEM VALUE SELECT * FROM staged_moved");
  }
  if (!moved.Ok()) return Failure("cannot write to the archive", moved);
  // The receptions already there follow their frame's key.
  Result followed = db_->Run(
      "UPDATE kestavon.receptions r SET frame_utc = m.new_utc, frame_rx = m.new_rx FROM staged_moves m"
      " WHERE r.frame_utc = m.old_utc AND r.frame_rx = m.old_rx AND r.bytes = m.bytes");
  if (!followed.Ok()) return Failure("cannot write to the archive", followed);
  Result cleared = db_->Run("TRUNCATE staged_moves, staged_moved");
  if (!cleared.Ok()) return Failure("cannot write to the archive", cleared);
  return Status::Ok();
}

Status PostgresArchiveStore::SendReceptions(const ReceptionPlan& plan) {
  std::string error;
  if (!plan.receptionRows.empty()) {
    if (!db_->BeginCopy("COPY kestavon.receptions(rx_utc, rx, bytes, batch, source, arrival, frame_utc, frame_rx)"
                        " FROM STDIN",
                        error) ||
        !db_->CopyData(plan.receptionRows, error) || !db_->EndCopy(error)) {
      return Failure("cannot write to the archive", error.empty() ? db_->LastError() : error);
    }
  }
  return Status::Ok();
}

Status PostgresArchiveStore::RemakeBlocks(const std::vector<Block>& blocks) {
  std::array<double, 16> values{};
  std::vector<uint8_t> bytes;
  for (Block block : blocks) {
    const int64_t width = archive::kBlockSeconds[static_cast<size_t>(block.level)];
    // In the order a fresh archive would have taken them in.
    const Param span[] = {Param::Int(block.index * width), Param::Int(block.index * width + width - 1),
                          Param::Int(static_cast<int>(block.kind))};
    Result frames = db_->Query(
        "SELECT rx_utc, vals FROM kestavon.frames WHERE rx_utc BETWEEN $1 AND $2 AND kind = $3"
        " ORDER BY rx_utc, arrival",
        span);
    if (!frames.Ok()) return Failure("cannot write to the archive", frames);
    for (int row = 0; row < frames.Rows(); ++row) {
      const size_t count = block.kind == FrameKind::Beacon ? 0 : archive::UnpackValues(frames.Bytes(row, 1), values);
      block.Add(IntAt(frames, row, 0), std::span<const double>(values.data(), count));
    }
    const Param key[] = {Param::Int(block.level), Param::Int(block.index), Param::Int(static_cast<int>(block.kind))};
    Result removed = db_->Run("DELETE FROM kestavon.blocks WHERE level = $1 AND idx = $2 AND kind = $3", key);
    if (!removed.Ok()) return Failure("cannot write to the archive", removed);
    if (block.count == 0) continue;
    archive::PackBlock(block, bytes);
    const Param row[] = {Param::Int(block.level), Param::Int(block.index), Param::Int(static_cast<int>(block.kind)),
                         Param::Bytes(bytes)};
    Result written = db_->Run("INSERT INTO kestavon.blocks VALUES($1, $2, $3, $4)", row);
    if (!written.Ok()) return Failure("cannot write to the archive", written);
  }
  return Status::Ok();
}

}  // namespace kestavon::archive_postgres
