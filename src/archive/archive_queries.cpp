/*
 * Answers questions about the archive by scanning the store. FindPasses reads frames in receive
 * order, numbers their passes with PassCounter and reports each pass that overlaps the shown
 * range, so its scan always starts at the beginning of the archive. FindPassSpans reaches the same
 * spans from block runs when the gap is at least one finest block. Summarize gathers kind counts,
 * receptions, per-station counts, pass count and first and last times in one scan, then the batch
 * station list. The Info and Pass functions render these as text lines or JSON objects.
 */
#include "archive/archive_queries.h"

#include <algorithm>

#include "archive/archive_blocks.h"
#include "archive/archive_time.h"
#include "archive/json_text.h"

namespace kestavon::archive {
namespace {

std::string CountsText(const KindCounts& counts) {
  return "sensor " + std::to_string(counts.sensor) + ", power " + std::to_string(counts.power) + ", beacon " +
         std::to_string(counts.beacon);
}

std::string CountsJson(const KindCounts& counts) {
  return "{\"sensor\":" + std::to_string(counts.sensor) + ",\"power\":" + std::to_string(counts.power) +
         ",\"beacon\":" + std::to_string(counts.beacon) + "}";
}

template <class Names>
std::string JsonList(const Names& names) {
  std::string out = "[";
  for (const std::string& name : names) {
    // More than the opening bracket means a name is already written, so a comma goes before each
    // name after the first.
    if (out.size() > 1) out += ',';
    AppendJsonString(out, name);
  }
  return out + "]";
}

std::string CountsByName(const std::map<std::string, long long, std::less<>>& counts) {
  std::string out = "{";
  for (const auto& [name, count] : counts) {
    if (out.size() > 1) out += ',';
    AppendJsonString(out, name);
    out += ':' + std::to_string(count);
  }
  return out + "}";
}

template <class Names>
std::string TextList(const Names& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  // An empty list prints as "-" so a text line never has an empty field.
  return out.empty() ? "-" : out;
}

bool Overlaps(const PassSummary& pass, const FrameRange& range) {
  // Both bounds are inclusive and a missing bound is open on that side: a pass from 100 to 200
  // overlaps from=150, to=300 but not from=201.
  return (!range.from || pass.end >= *range.from) && (!range.to || pass.start <= *range.to);
}

}  // namespace

Status FindPassSpans(ArchiveStore& store, int64_t gapSeconds, std::vector<PassSpan>& spans) {
  spans.clear();
  // A gap shorter than the finest block could fall between two frames of one block, which block
  // runs cannot see, so the frames themselves are read.
  if (gapSeconds < kBlockSeconds[0]) {
    return FindPasses(store, gapSeconds, {}, [&](const PassSummary& pass) {
      spans.push_back({pass.number, pass.start, pass.end});
    });
  }
  // Within a run of blocks no more than `near` indexes apart no gap between
  // frames is longer than gapSeconds, and between runs the gap is from the
  // last frame of one to the first of the next (a block holds the frames of
  // its own stretch of time only): the runs alone say where passes break.
  const int64_t near = (gapSeconds + 1) / kBlockSeconds[0] - 1;
  // With the default 600 s gap and a 60 s finest block, for example, near is 601 / 60 - 1 = 9.
  return store.ScanBlockRuns(0, near, [&](const BlockRun& run) {
    // A run opens a new span when it starts more than gapSeconds after the previous span's end;
    // otherwise it extends that span. Spans are numbered from 1 in order, as PassCounter numbers
    // them.
    if (spans.empty() || run.firstTime - spans.back().end > gapSeconds) {
      spans.push_back({static_cast<int>(spans.size()) + 1, run.firstTime, run.lastTime});
    } else {
      spans.back().end = std::max(spans.back().end, run.lastTime);
    }
    return true;
  });
}

Status FindPasses(ArchiveStore& store, int64_t gapSeconds, const FrameRange& shown,
                  const std::function<void(const PassSummary&)>& pass) {
  PassCounter counter(gapSeconds);
  PassSummary current;
  // Number 0 means no pass has begun yet, so nothing is reported before the first timed frame.
  const auto flush = [&] {
    if (current.number != 0 && Overlaps(current, shown)) pass(current);
  };
  Status status = store.Scan({}, [&](const StoredFrame& frame) {
    const int number = counter.Next(frame.rxUtc);
    // Frames without a valid receive time get 0 and belong to no pass; they neither start nor end
    // one.
    if (number == 0) return true;
    // A new number means the gap was exceeded: the finished pass is reported before its state is
    // reset.
    if (number != current.number) {
      flush();
      current = PassSummary{};
      current.number = number;
      current.start = *frame.rxUtc;
    }
    current.end = *frame.rxUtc;
    current.frames.Count(frame.kind);
    // The name sets are capped at 1000 entries, so a long pass cannot grow them without bound.
    if (current.sources.size() < 1000) current.sources.emplace(frame.source);
    for (const std::string_view station : frame.stations) {
      if (current.stations.size() < 1000) current.stations.emplace(station);
    }
    // Passes after the shown range need not be read.
    return !shown.to || *frame.rxUtc <= *shown.to + gapSeconds;
  });
  // The last pass is reported here, also when the scan stopped early past the range; on a failed
  // scan nothing more is reported.
  if (status.ok()) flush();
  return status;
}

Status Summarize(ArchiveStore& store, int64_t gapSeconds, ArchiveSummary& summary) {
  summary = ArchiveSummary{};
  PassCounter counter(gapSeconds);
  Status status = store.Scan({}, [&](const StoredFrame& frame) {
    summary.frames.Count(frame.kind);
    summary.receptions += frame.receptions;
    for (const std::string_view station : frame.stations) {
      // The few stations of an archive: looked up without a copy of the name.
      const auto counted = summary.framesByStation.find(station);
      if (counted != summary.framesByStation.end()) {
        ++counted->second;
      } else {
        summary.framesByStation.emplace(station, 1);
      }
    }
    // PassCounter's numbers only rise, and frames without time return 0, so the maximum is the
    // number of the last pass.
    summary.passes = std::max(summary.passes, counter.Next(frame.rxUtc));
    if (frame.rxUtc) {
      // The scan runs in order of receive instant, so the first timed frame gives the earliest
      // time and each later one overwrites the latest.
      if (!summary.first) summary.first = frame.rxUtc;
      summary.last = frame.rxUtc;
    }
    return true;
  });
  if (!status.ok()) return status;
  // The station list comes from the batches, not from the frames' receptions.
  return store.Stations(summary.stations);
}

std::string InfoText(const ArchiveSummary& summary, long long bytes) {
  return "frames: " + CountsText(summary.frames) + "\npasses: " + std::to_string(summary.passes) +
         "\nfirst: " + (summary.first ? IsoUtc(*summary.first) : "-") +
         "\nlast: " + (summary.last ? IsoUtc(*summary.last) : "-") + "\nstations: " + TextList(summary.stations) +
         "\nbytes: " + std::to_string(bytes) + "\n";
}

std::string InfoJson(const ArchiveSummary& summary, long long bytes) {
  // A missing time becomes JSON null; a present one a quoted ISO text.
  const auto time = [](const std::optional<int64_t>& when) {
    if (!when) return std::string("null");
    std::string quoted(1, '"');
    quoted += IsoUtc(*when);
    quoted += '"';
    return quoted;
  };
  return "{\"frames\":" + CountsJson(summary.frames) + ",\"passes\":" + std::to_string(summary.passes) +
         ",\"first\":" + time(summary.first) + ",\"last\":" + time(summary.last) +
         ",\"stations\":" + JsonList(summary.stations) + ",\"bytes\":" + std::to_string(bytes) +
         ",\"receptions\":" + std::to_string(summary.receptions) + ",\"frames_by_station\":" +
         CountsByName(summary.framesByStation) + "}";
}

std::string PassText(const PassSummary& pass) {
  return std::to_string(pass.number) + " " + IsoUtc(pass.start) + " " + IsoUtc(pass.end) + " " +
         CountsText(pass.frames) + "; sources: " + TextList(pass.sources) + "; stations: " + TextList(pass.stations);
}

std::string PassJson(const PassSummary& pass) {
  return "{\"pass\":" + std::to_string(pass.number) + ",\"start\":\"" + IsoUtc(pass.start) + "\",\"end\":\"" +
         IsoUtc(pass.end) + "\",\"frames\":" + CountsJson(pass.frames) + ",\"sources\":" + JsonList(pass.sources) +
         ",\"stations\":" + JsonList(pass.stations) + "}";
}

}  // namespace kestavon::archive
