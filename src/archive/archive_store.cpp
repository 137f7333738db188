/*
 * Default ArchiveStore answers built on Scan and ScanBlocks, for engines that have no faster way:
 * kind names, counts of further receptions and of frames without time, block spans, runs of nearby
 * blocks, and blocks of a level merged from the level below.
 */
#include "archive/archive_store.h"

#include <algorithm>

#include "archive/archive_blocks.h"

namespace kestavon::archive {

const char* KindName(FrameKind kind) {
  switch (kind) {
    case FrameKind::Beacon: return "beacon";
    case FrameKind::Sensor: return "sensor";
    case FrameKind::Power: return "power";
  }
  // Reached only by a value outside the three kinds.
  return "sensor";
}

Status ArchiveStore::FurtherReceptions(long long& count) {
  count = 0;
  return Scan({}, [&](const StoredFrame& frame) {
    count += static_cast<long long>(frame.further.size());
    return true;
  });
}

Status ArchiveStore::ScanBlockSpans(int level, const FrameRange& range, std::optional<FrameKind> kind,
                                    const std::function<bool(const BlockSpan&)>& visit) {
  return ScanBlocks(level, range, kind, [&](const Block& block) {
    return visit({block.kind, block.index, block.count, block.firstTime, block.lastTime});
  });
}

Status ArchiveStore::BlocksFromFinerLevel(int level, const FrameRange& range, std::optional<FrameKind> kind,
                                          const std::function<bool(const Block&)>& visit) {
  if (level <= 0 || level >= kBlockLevels) return Status::Ok();
  // The finer blocks of every block of `level` that meets the range.
  const int64_t width = kBlockSeconds[static_cast<size_t>(level)];
  FrameRange whole;
  // The range is widened to the bounds of the coarser level's blocks, so each coarser block
  // meeting it is built from all its finer blocks.
  if (range.from) whole.from = BlockIndex(level, *range.from) * width;
  if (range.to) whole.to = BlockIndex(level, *range.to) * width + width - 1;
  CoarserBlocks coarser(level, visit);
  const Status status = ScanBlocks(level - 1, whole, kind, [&](const Block& block) { return coarser.Take(block); });
  if (!status.ok()) return status;
  // The last coarser block is handed on only after the scan, once no more finer blocks can join
  // it.
  coarser.Finish();
  return Status::Ok();
}

Status ArchiveStore::ScanBlockRuns(int level, int64_t near, const std::function<bool(const BlockRun&)>& visit) {
  std::optional<BlockRun> run;
  bool stopped = false;
  const Status status = ScanBlockSpans(level, {}, std::nullopt, [&](const BlockSpan& block) {
    // A block joins the run when its index is at most near past the run's last: with near 9, index
    // 12 joins a run ending at 3, index 13 starts a new run.
    if (run && block.index - run->lastIndex <= near) {
      run->lastIndex = block.index;
      run->firstTime = std::min(run->firstTime, block.firstTime);
      run->lastTime = std::max(run->lastTime, block.lastTime);
      return true;
    }
    if (run && !visit(*run)) {
      stopped = true;
      return false;
    }
    run = BlockRun{block.index, block.index, block.firstTime, block.lastTime};
    return true;
  });
  // The last run is visited after the scan, unless the visitor already asked to stop.
  if (status.ok() && run && !stopped) visit(*run);
  return status;
}

Status ArchiveStore::FramesWithoutTime(std::array<long long, 3>& byKind) {
  byKind = {};
  return Scan({}, [&](const StoredFrame& frame) {
    // In an unbounded scan the frames without time come first, so the first timed frame ends the
    // count.
    if (frame.rxUtc) return false;
    ++byKind[static_cast<size_t>(frame.kind)];
    return true;
  });
}

}  // namespace kestavon::archive
