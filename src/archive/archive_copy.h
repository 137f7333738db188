// `kestavon archive copy`: every frame of one archive that another does not
// hold, copied to it in order, whatever engine each is on (a station's file
// to the team's server, or the server's frames onto a laptop). Each frame
// keeps its receive time as received, its bytes, what the decoder made of
// it, its source and its station.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive_recorder.h"
#include "archive/archive_store.h"

namespace kestavon::archive {

// Copies the frames of `range` in `from` that `to` lacks, as batches added at
// `addedAtUtc` (one per run of frames of one station, so that frames of one
// instant keep their order). `counts` has the frames committed to `to`, also
// when the copy fails part-way; what was committed stays. `newest`, when
// given, gets the receive instant of the last frame committed (the frames
// come in order of it), else stays as it was.
Status CopyFrames(ArchiveStore& from, ArchiveStore& to, int64_t addedAtUtc, AddCounts& counts,
                  const FrameRange& range = {}, std::optional<int64_t>* newest = nullptr);

// "copied N frames (sensor a, power b, beacon c), M already there".
std::string CopiedText(const AddCounts& counts);

}  // namespace kestavon::archive
