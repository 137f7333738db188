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

// What an archive holds as far as copying from it goes: its frames by kind,
// the span of their receive instants and its frames without one, read from
// its coarsest blocks (a few milliseconds for a million frames), and how
// many further receptions it keeps. Frames are
// only ever added to an archive, so a source whose fingerprint is the one a
// target kept at the end of the last whole copy from it has nothing new.
Status CopyFingerprint(ArchiveStore& store, std::string& fingerprint, long long& frames);

// CopyFrames of everything, unless `to` keeps (as a bookmark named for
// `fromName`) the fingerprint `from` has now: then nothing is read or sent,
// and `counts` has every frame as already there. After a whole copy the
// fingerprint `from` had before it is kept in `to`, with the last frames.
Status CopyNewFrames(ArchiveStore& from, const std::string& fromName, ArchiveStore& to, int64_t addedAtUtc,
                     AddCounts& counts);

// "copied N frames (sensor a, power b, beacon c), M already there".
std::string CopiedText(const AddCounts& counts);

}  // namespace kestavon::archive
