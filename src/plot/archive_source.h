// The mission archive as a plot source. However many records it holds, a
// view reads about as many values as it has pixel columns: a wide view
// reads the archive's blocks (per block of receive time the first, minimum,
// maximum and last value of each channel, and the records' count and sum),
// a view narrow enough for single records reads the records themselves.
// Each block becomes up to four points at its own times, so the envelope of
// any pixel column at least a block wide keeps every peak, the pass breaks
// fall where the records' gaps are, and statistics count the records.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "archive/archive_store.h"
#include "plot/plot_source.h"

namespace kestavon::plot {

class ArchiveSource final : public PlotSource {
 public:
  // `store` must outlive the source. With `limit`, only records received in
  // it are shown (a pass, or --from/--to); blocks that the limit cuts are
  // read whole where a view is a block or more per column.
  explicit ArchiveSource(archive::ArchiveStore& store, std::optional<TimeRange> limit = std::nullopt);

  // Finds the span of the records (within the limit) and, without a limit,
  // counts the records without a receive time (left out, as a session's
  // are); false with error() set when the archive cannot be read.
  bool Open();
  // From the first to the last record with a receive time (within the
  // limit); none when there is none.
  std::optional<TimeRange> Span() const { return span_; }

  // The whole span at a resolution fit for a picture's width.
  PlotSeries Series(int channel) const override;
  bool HasSessionRecords() const override { return false; }
  bool FollowsView() const override { return true; }
  std::shared_ptr<const PlotSeries> SeriesFor(int channel, TimeRange view, int columns) const override;

  // The first failure to read the archive, empty while all is well (the
  // plot then shows what it could read).
  const std::string& error() const { return error_; }

  // Views of fewer seconds per column than a level's block read the next
  // finer level; finer than level 0 they read records where the frames
  // around the view are at most this many (a read of about a millisecond
  // per thousand), else level 0's blocks.
  static constexpr long long kMaxRecordsRead = 8'000;

 private:
  // What is read for one list (sensor or power) at one resolution.
  struct Loaded {
    int level = -2;  // -1: records; 0, 1: block levels; -2: nothing yet
    TimeRange range;
    std::vector<archive::Block> blocks;  // records are blocks of one
    std::map<int, std::shared_ptr<const PlotSeries>> series;  // by channel
  };
  bool Load(Loaded& loaded, archive::FrameKind kind, int level, TimeRange range) const;
  std::shared_ptr<const PlotSeries> Build(const Loaded& loaded, int channel) const;
  TimeRange Clip(TimeRange range) const;

  archive::ArchiveStore& store_;
  std::optional<TimeRange> limit_;
  std::optional<TimeRange> span_;
  std::array<long long, 2> withoutTime_{};  // sensor, power
  mutable std::array<Loaded, 2> loaded_;  // sensor, power
  mutable std::string error_;
};

}  // namespace kestavon::plot
