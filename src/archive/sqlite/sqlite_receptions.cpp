// Who received what. Two stations hear one transmission at receive times
// that differ by their clocks and latencies: a frame another station adds
// whose bytes equal those of a frame the archive holds, received within
// match_window_seconds of it, is that frame received again. Within one
// station frames stay apart as before (receive instant, text and bytes), so
// a beacon the satellite repeats stays two frames. The frame's row is its
// earliest reception; each further one is a row of receptions.
#include <algorithm>
#include <vector>

#include "archive/archive_blocks.h"
#include "archive/sqlite/sqlite_archive_store.h"
#include "archive/value_blob.h"

namespace kestavon::archive {

void SqliteArchiveStore::BindStation(sqlite::Statement& statement, int index) const {
  // A batch with no station given is a station of its own: NULL, which the
  // queries compare with IS.
  if (hasStation_) {
    statement.BindText(index, station_);
  } else {
    statement.BindNull(index);
  }
}

int SqliteArchiveStore::FindOtherStations() {
  sqlite::Statement query;
  int result = db_.Prepare("SELECT 1 FROM batches WHERE station IS NOT ?1 LIMIT 1", query);
  if (result != SQLITE_OK) return result;
  BindStation(query, 1);
  result = query.Step();
  if (result != SQLITE_ROW && result != SQLITE_DONE) return result;
  othersHere_ = result == SQLITE_ROW;
  othersKnown_ = true;
  return SQLITE_OK;
}

Status SqliteArchiveStore::AddReception(const ArchivedFrame& frame, std::span<const uint8_t> rx, int64_t arrival,
                                        bool& handled) {
  handled = true;
  const int64_t rxUtc = *frame.rxUtc;
  // A frame of the same key is this frame, as it always was: this
  // station's own, or a reception of it unless the station has one.
  {
    sqlite::ResetOnExit reset(sameKey_);
    sameKey_.BindInt(1, rxUtc);
    sameKey_.BindBlob(2, rx);
    sameKey_.BindBlob(3, frame.bytes);
    BindStation(sameKey_, 4);
    const int step = sameKey_.Step();
    if (step != SQLITE_ROW && step != SQLITE_DONE) return Failure("cannot read the archive", step);
    if (step == SQLITE_ROW) {
      const bool ours = sameKey_.Int(0) != 0;
      sameKey_.Reset();
      if (ours) return Status::Ok();
    }
    bool received = false;
    {
      sqlite::ResetOnExit resetOwn(ownReception_);
      ownReception_.BindInt(1, rxUtc);
      ownReception_.BindBlob(2, rx);
      ownReception_.BindBlob(3, frame.bytes);
      BindStation(ownReception_, 4);
      const int own = ownReception_.Step();
      if (own != SQLITE_ROW && own != SQLITE_DONE) return Failure("cannot read the archive", own);
      received = own == SQLITE_ROW;
    }
    // This station's reception of a frame that an earlier one of another
    // station has since moved.
    if (received) return Status::Ok();
    if (step == SQLITE_ROW) {
      const int inserted = InsertReception(rxUtc, rx, frame, rx, arrival);
      return inserted == SQLITE_OK ? Status::Ok() : Failure("cannot write to the archive", inserted);
    }
  }
  // The nearest frame of the same bytes within the window that this
  // station has not received (ties: the earliest).
  int64_t frameUtc = 0;
  std::vector<uint8_t> frameRx;
  {
    sqlite::ResetOnExit reset(nearest_);
    nearest_.BindInt(1, rxUtc - matchWindow_);
    nearest_.BindInt(2, rxUtc + matchWindow_);
    nearest_.BindBlob(3, frame.bytes);
    BindStation(nearest_, 4);
    nearest_.BindInt(5, rxUtc);
    const int step = nearest_.Step();
    if (step == SQLITE_DONE) {
      handled = false;
      return Status::Ok();
    }
    if (step != SQLITE_ROW) return Failure("cannot read the archive", step);
    frameUtc = nearest_.Int(0);
    const std::span<const uint8_t> found = nearest_.Blob(1);
    frameRx.assign(found.begin(), found.end());
  }
  const int result = rxUtc < frameUtc ? MoveFrame(frameUtc, frameRx, frame, rx, arrival)
                                      : InsertReception(frameUtc, frameRx, frame, rx, arrival);
  return result == SQLITE_OK ? Status::Ok() : Failure("cannot write to the archive", result);
}

Status SqliteArchiveStore::AddReceptionOf(const ArchivedFrame& frame, std::span<const uint8_t> rx, int64_t arrival,
                                          bool& handled) {
  handled = true;
  const ArchivedFrame& of = *frame.receptionOf;
  const std::string_view ofText = of.rxInStationForm ? std::string_view() : of.rxText;
  const std::span<const uint8_t> ofRx(reinterpret_cast<const uint8_t*>(ofText.data()), ofText.size());
  {
    sqlite::ResetOnExit resetOwn(ownReception_);
    ownReception_.BindInt(1, *frame.rxUtc);
    ownReception_.BindBlob(2, rx);
    ownReception_.BindBlob(3, frame.bytes);
    BindStation(ownReception_, 4);
    const int own = ownReception_.Step();
    if (own == SQLITE_ROW) return Status::Ok();
    if (own != SQLITE_DONE) return Failure("cannot read the archive", own);
  }
  bool ours = false;
  {
    sqlite::ResetOnExit reset(sameKey_);
    sameKey_.BindInt(1, *of.rxUtc);
    sameKey_.BindBlob(2, ofRx);
    sameKey_.BindBlob(3, frame.bytes);
    BindStation(sameKey_, 4);
    const int step = sameKey_.Step();
    if (step == SQLITE_DONE) {
      // The frame is not there (a copy of part of an archive): a frame of its own.
      handled = false;
      return Status::Ok();
    }
    if (step != SQLITE_ROW) return Failure("cannot read the archive", step);
    ours = sameKey_.Int(0) != 0;
  }
  const bool sameKey = *frame.rxUtc == *of.rxUtc && std::ranges::equal(rx, ofRx);
  if (ours && sameKey) return Status::Ok();
  const int result = *frame.rxUtc < *of.rxUtc ? MoveFrame(*of.rxUtc, ofRx, frame, rx, arrival)
                                              : InsertReception(*of.rxUtc, ofRx, frame, rx, arrival);
  return result == SQLITE_OK ? Status::Ok() : Failure("cannot write to the archive", result);
}

int SqliteArchiveStore::InsertReception(int64_t frameUtc, std::span<const uint8_t> frameRx, const ArchivedFrame& frame,
                                        std::span<const uint8_t> rx, int64_t arrival) {
  sqlite::ResetOnExit reset(receptionInsert_);
  receptionInsert_.BindInt(1, *frame.rxUtc);
  receptionInsert_.BindBlob(2, rx);
  receptionInsert_.BindBlob(3, frame.bytes);
  receptionInsert_.BindInt(4, batch_);
  receptionInsert_.BindInt(5, source_);
  receptionInsert_.BindInt(6, arrival);
  receptionInsert_.BindInt(7, frameUtc);
  receptionInsert_.BindBlob(8, frameRx);
  const int step = receptionInsert_.Step();
  if (step != SQLITE_DONE) return step;
  framesInTransaction_ += 1;
  return SQLITE_OK;
}

int SqliteArchiveStore::MoveFrame(int64_t oldUtc, std::span<const uint8_t> oldRx, const ArchivedFrame& frame,
                                  std::span<const uint8_t> rx, int64_t arrival) {
  int result = SQLITE_OK;
  const int64_t newUtc = *frame.rxUtc;
  sqlite::Statement statement;
  // The former earliest reception, kept as a reception.
  result = db_.Prepare(
      "INSERT INTO receptions SELECT rx_utc, rx, bytes, batch, source, arrival, ?5, ?6 FROM frames"
      " WHERE rx_utc = ?1 AND rx = ?2 AND bytes = ?3 AND origin = 0",
      statement);
  if (result != SQLITE_OK) return result;
  statement.BindInt(1, oldUtc);
  statement.BindBlob(2, oldRx);
  statement.BindBlob(3, frame.bytes);
  statement.BindInt(5, newUtc);
  statement.BindBlob(6, rx);
  if ((result = statement.Step()) != SQLITE_DONE) return result;
  // The row is this reception now; what the decoder made of the frame stays.
  result = db_.Prepare(
      "UPDATE frames SET rx_utc = ?5, rx = ?6, batch = ?7, source = ?8, arrival = ?9"
      " WHERE rx_utc = ?1 AND rx = ?2 AND bytes = ?3 AND origin = 0 RETURNING kind",
      statement);
  if (result != SQLITE_OK) return result;
  statement.BindInt(1, oldUtc);
  statement.BindBlob(2, oldRx);
  statement.BindBlob(3, frame.bytes);
  statement.BindInt(5, newUtc);
  statement.BindBlob(6, rx);
  statement.BindInt(7, batch_);
  statement.BindInt(8, source_);
  statement.BindInt(9, arrival);
  if ((result = statement.Step()) != SQLITE_ROW) return result == SQLITE_DONE ? SQLITE_INTERNAL : result;
  const FrameKind kind = static_cast<FrameKind>(std::clamp<int64_t>(statement.Int(0), 0, 2));
  if ((result = statement.Step()) != SQLITE_DONE) return result;
  // The other receptions follow the frame's key.
  result = db_.Prepare(
      "UPDATE receptions SET frame_utc = ?5, frame_rx = ?6 WHERE frame_utc = ?1 AND frame_rx = ?2 AND bytes = ?3",
      statement);
  if (result != SQLITE_OK) return result;
  statement.BindInt(1, oldUtc);
  statement.BindBlob(2, oldRx);
  statement.BindBlob(3, frame.bytes);
  statement.BindInt(5, newUtc);
  statement.BindBlob(6, rx);
  if ((result = statement.Step()) != SQLITE_DONE) return result;
  // So does the outbox's entry of it, when the archive has an outbox.
  int64_t outbox = 0;
  result = db_.QueryInt("SELECT count(*) FROM sqlite_master WHERE name = 'outbox_frames'", outbox);
  if (result != SQLITE_OK) return result;
  if (outbox != 0) {
    result = db_.Prepare(
        "UPDATE outbox_frames SET rx_utc = ?5, rx = ?6 WHERE rx_utc = ?1 AND rx = ?2 AND bytes = ?3 AND origin = 0",
        statement);
    if (result != SQLITE_OK) return result;
    statement.BindInt(1, oldUtc);
    statement.BindBlob(2, oldRx);
    statement.BindBlob(3, frame.bytes);
    statement.BindInt(5, newUtc);
    statement.BindBlob(6, rx);
    if ((result = statement.Step()) != SQLITE_DONE) return result;
  }
  // An envelope cannot lose a frame (its minimum, maximum, first and last):
  // the blocks of the old place and the new are made again from the frames
  // at the commit, once the blocks of the frames added meanwhile are in.
  for (int level = 0; level < kBlockLevels; ++level) {
    for (const int64_t at : {oldUtc, newUtc}) blocksToRemake_.insert({level, BlockIndex(level, at), static_cast<int>(kind)});
  }
  return SQLITE_OK;
}

int SqliteArchiveStore::RemakeBlocks() {
  for (const auto& [level, index, kind] : blocksToRemake_) {
    if (const int result = RemakeBlock(level, index, static_cast<FrameKind>(kind)); result != SQLITE_OK) return result;
  }
  blocksToRemake_.clear();
  return SQLITE_OK;
}

int SqliteArchiveStore::RemakeBlock(int level, int64_t index, FrameKind kind) {
  sqlite::Statement statement;
  int result = db_.Prepare("DELETE FROM blocks WHERE level = ?1 AND idx = ?2 AND kind = ?3", statement);
  if (result != SQLITE_OK) return result;
  statement.BindInt(1, level);
  statement.BindInt(2, index);
  statement.BindInt(3, static_cast<int>(kind));
  if ((result = statement.Step()) != SQLITE_DONE) return result;
  // In the order a fresh archive would have taken them in.
  result = db_.Prepare(
      "SELECT rx_utc, vals FROM frames WHERE rx_utc BETWEEN ?1 AND ?2 AND kind = ?3 ORDER BY rx_utc, arrival",
      statement);
  if (result != SQLITE_OK) return result;
  const int64_t width = kBlockSeconds[static_cast<size_t>(level)];
  statement.BindInt(1, index * width);
  statement.BindInt(2, index * width + width - 1);
  statement.BindInt(3, static_cast<int>(kind));
  Block block;
  block.kind = kind;
  block.level = level;
  block.index = index;
  std::array<double, 16> values{};
  while ((result = statement.Step()) == SQLITE_ROW) {
    const size_t count = kind == FrameKind::Beacon ? 0 : UnpackValues(statement.Blob(1), values);
    block.Add(statement.Int(0), std::span<const double>(values.data(), count));
  }
  if (result != SQLITE_DONE) return result;
  if (block.count == 0) return SQLITE_OK;
  std::vector<uint8_t> bytes;
  PackBlock(block, bytes);
  sqlite::ResetOnExit reset(blockWrite_);
  blockWrite_.BindInt(1, level);
  blockWrite_.BindInt(2, index);
  blockWrite_.BindInt(3, static_cast<int>(kind));
  blockWrite_.BindBlob(4, bytes);
  const int step = blockWrite_.Step();
  return step == SQLITE_DONE ? SQLITE_OK : step;
}

}  // namespace kestavon::archive
