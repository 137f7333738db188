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
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "archive/archive_store.h"
#include "decode/channel_table.h"
#include "plot/plot_source.h"

namespace kestavon::plot {

class ArchiveSource final : public PlotSource {
 public:
  // `store` must outlive the source. With `limit`, only records received in
  // it are shown (a pass, or --from/--to); blocks that the limit cuts are
  // read whole where a view is a block or more per column.
  explicit ArchiveSource(archive::ArchiveStore& store, std::optional<TimeRange> limit = std::nullopt);
  // Waits for the reading started by Prefetch, which it stops first.
  ~ArchiveSource() override;
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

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

  // For a window that zooms and pans: reads every level-0 block (within the
  // limit) on a thread of its own, over a connection `connect` opens there,
  // and builds every channel's series from them, so that from then on no
  // view of blocks waits for the archive. Until that is done a view that
  // needs level 0 gets level 1's coarser series (every peak still there)
  // at once, and `ready` is called (on that thread) when the finer ones can
  // be had. An archive of more than `maxBlocks` level-0 blocks, or one the
  // thread cannot read, is read per view as without this. Call after Open.
  using StoreOpener = std::function<std::unique_ptr<archive::ArchiveStore>()>;
  static constexpr size_t kMaxPrefetchBlocks = 40'000;
  void Prefetch(StoreOpener connect, std::function<void()> ready, size_t maxBlocks = kMaxPrefetchBlocks);
  // True once the prefetched series answer the views of level 0.
  bool Prefetched() const { return prefetch_.load(std::memory_order_acquire) == PrefetchState::Ready; }
  // True while the prefetch thread reads.
  bool Prefetching() const { return prefetch_.load(std::memory_order_acquire) == PrefetchState::Reading; }

  // The first failure to read the archive, empty while all is well (the
  // plot then shows what it could read).
  const std::string& error() const { return error_; }

  // Views of fewer seconds per column than a level's block read the next
  // finer level; finer than level 0 they read records where the frames
  // around the view are at most this many (a read of about a millisecond
  // per thousand, within a step of a zoom or a pan), else level 0's blocks.
  static constexpr long long kMaxRecordsRead = 3'000;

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
  void ReadAhead(const StoreOpener& connect, const std::function<void()>& ready, size_t maxBlocks);

  enum class PrefetchState { None, Reading, Ready, Failed };

  archive::ArchiveStore& store_;
  std::optional<TimeRange> limit_;
  std::optional<TimeRange> span_;
  std::array<long long, 2> withoutTime_{};  // sensor, power
  mutable std::array<Loaded, 2> loaded_;  // sensor, power
  // The coarsest level, read whole once and kept: views that need it come
  // back after every zoom into records or finer blocks, which must not read
  // it again.
  mutable std::array<Loaded, 2> coarsest_;  // sensor, power
  mutable std::string error_;
  // Level 0 whole, by channel: written by the prefetch thread, read only
  // once prefetch_ is Ready.
  std::array<std::shared_ptr<const PlotSeries>, kChannelCount> prefetched_;
  std::atomic<PrefetchState> prefetch_{PrefetchState::None};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace kestavon::plot
