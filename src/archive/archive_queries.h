// What the archive holds, found at query time: passes (in order of receive
// time, a gap of more than `gapSeconds` starts a new one; frames without a
// valid receive time belong to none) and the summary of `archive info`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_store.h"

namespace kestavon::archive {

inline constexpr int64_t kDefaultPassGapSeconds = 10 * 60;

struct KindCounts {
  long long sensor = 0;
  long long power = 0;
  long long beacon = 0;
  void Count(FrameKind kind) {
    if (kind == FrameKind::Sensor) ++sensor;
    if (kind == FrameKind::Power) ++power;
    if (kind == FrameKind::Beacon) ++beacon;
  }
};

// Numbers the passes of frames read in order of receive time.
class PassCounter {
 public:
  explicit PassCounter(int64_t gapSeconds) : gap_(gapSeconds) {}
  // The pass of a frame received at `rxUtc` (from 1), 0 for none.
  int Next(std::optional<int64_t> rxUtc) {
    if (!rxUtc) return 0;
    if (pass_ == 0 || *rxUtc - last_ > gap_) ++pass_;
    last_ = *rxUtc;
    return pass_;
  }

 private:
  int64_t gap_;
  int pass_ = 0;
  int64_t last_ = 0;
};

struct PassSummary {
  int number = 0;
  int64_t start = 0;
  int64_t end = 0;
  KindCounts frames;
  std::set<std::string> sources;
  std::set<std::string> stations;  // that received any of its frames
};

// Every pass that overlaps `shown` (all of them when it is unbounded),
// numbered over the whole archive.
Status FindPasses(ArchiveStore& store, int64_t gapSeconds, const FrameRange& shown,
                  const std::function<void(const PassSummary&)>& pass);

// Where each pass starts and ends (receive instants), numbered as
// FindPasses numbers them.
struct PassSpan {
  int number = 0;
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const PassSpan&) const = default;
};

// Every pass's span, found from the runs of the archive's blocks (a few per
// pass, see ArchiveStore::ScanBlockRuns) rather than from every frame, and the same as FindPasses finds: a gap longer than
// a block (gapSeconds >= kBlockSeconds[0]) never hides inside one. A shorter
// gap reads the frames.
Status FindPassSpans(ArchiveStore& store, int64_t gapSeconds, std::vector<PassSpan>& spans);

struct ArchiveSummary {
  KindCounts frames;
  int passes = 0;
  std::optional<int64_t> first;  // earliest and latest valid receive time
  std::optional<int64_t> last;
  std::vector<std::string> stations;
  long long receptions = 0;  // of all frames, by all stations
  std::map<std::string, long long, std::less<>> framesByStation;  // frames each named station received
};

Status Summarize(ArchiveStore& store, int64_t gapSeconds, ArchiveSummary& summary);

// `archive info` as text lines, and as the one JSON object
// {"frames":{"sensor":n,"power":n,"beacon":n},"passes":n,"first":"…","last":"…","stations":[…],"bytes":n,
//  "receptions":n,"frames_by_station":{"name":n,…}}.
std::string InfoText(const ArchiveSummary& summary, long long bytes);
std::string InfoJson(const ArchiveSummary& summary, long long bytes);
// One pass as a line of text or as a JSON object (no line end).
std::string PassText(const PassSummary& pass);
std::string PassJson(const PassSummary& pass);

}  // namespace kestavon::archive
