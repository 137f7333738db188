#include "archive/archive_store.h"

#include "archive/archive_blocks.h"

namespace kestavon::archive {

const char* KindName(FrameKind kind) {
  switch (kind) {
    case FrameKind::Beacon: return "beacon";
    case FrameKind::Sensor: return "sensor";
    case FrameKind::Power: return "power";
  }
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

}  // namespace kestavon::archive
