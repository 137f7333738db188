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
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "archive/archive_blocks.h"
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

  // For a window that zooms and pans: reads the blocks (within the limit)
  // of every level below the coarsest, coarse to fine, on a thread of its
  // own over a connection `connect` opens there, and builds every channel's
  // series from each, so that from then on no view of blocks waits for the
  // archive. Until a level is in, a view that needs it gets the finest
  // series already in (every peak still there) at once, and `ready` is
  // called (on that thread) as each level can be had, and when the reading
  // fails. The levels from the first of more than `maxBlocks` blocks down,
  // and all of them for an archive the thread cannot read, are read per
  // view. Call after Open.
  //
  // An archive on a server, and one too large to prefetch, is read per view
  // on another thread over a connection of its own: a view whose blocks or
  // records are not read yet gets the finest series already read that
  // spans it (at worst the coarsest level) at once, and `ready` is called
  // when the view's own can be had, so that no zoom or pan waits for the
  // archive.
  using StoreOpener = std::function<std::unique_ptr<archive::ArchiveStore>()>;
  static constexpr size_t kMaxPrefetchBlocks = 40'000;
  void Prefetch(StoreOpener connect, std::function<void()> ready, size_t maxBlocks = kMaxPrefetchBlocks);
  // True once the prefetched series answer the views of every level.
  bool Prefetched() const { return finestReady_.load(std::memory_order_acquire) == 0; }
  // True while the prefetch thread reads.
  bool Prefetching() const { return prefetch_.load(std::memory_order_acquire) == PrefetchState::Reading; }
  // True while a view's blocks or records are asked for or being read on
  // the loader thread (see below).
  bool Loading() const;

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
  // What Load reads, from `store`; the status says why it failed.
  archive::Status Read(archive::ArchiveStore& store, Loaded& loaded, archive::FrameKind kind, int level,
                       TimeRange range) const;
  // The reading per view on the loader thread (see Prefetch).
  struct LoadRequest {
    archive::FrameKind kind = archive::FrameKind::Sensor;
    int level = 0;
    TimeRange range;
    bool operator==(const LoadRequest&) const = default;
  };
  bool LoadsInBackground() const;
  bool TakeDelivered(size_t list, int level, TimeRange view) const;
  void RequestLoad(size_t list, const LoadRequest& request) const;
  std::shared_ptr<const PlotSeries> SeriesWhileLoading(size_t list, int channel, TimeRange view,
                                                       TimeRange whole) const;
  void LoadLoop();
  std::shared_ptr<const PlotSeries> Build(const Loaded& loaded, int channel) const;
  TimeRange Clip(TimeRange range) const;
  void ReadAhead(const StoreOpener& connect, const std::function<void()>& ready, size_t maxBlocks,
                 std::array<std::vector<archive::Block>, 2> above);
  // The series read ahead for a level below the coarsest, once it is in;
  // else none.
  std::shared_ptr<const PlotSeries> ReadAheadSeries(int level, int channel) const;

  static constexpr int kTopLevel = archive::kBlockLevels - 1;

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
  // Each level below the coarsest whole, by channel: written by the
  // prefetch thread, read only once finestReady_ is at that level or finer.
  std::array<std::array<std::shared_ptr<const PlotSeries>, kChannelCount>, kTopLevel> prefetched_;
  std::atomic<int> finestReady_{kTopLevel};
  std::atomic<PrefetchState> prefetch_{PrefetchState::None};
  std::atomic<bool> stop_{false};
  std::thread reader_;

  StoreOpener connect_;
  std::function<void()> ready_;
  bool remote_ = false;  // the archive is on a server
  std::atomic<bool> loaderFailed_{false};
  mutable std::mutex loadMutex_;
  mutable std::condition_variable loadWake_;
  mutable std::array<std::optional<LoadRequest>, 2> requested_;  // sensor, power: the latest not taken yet
  mutable std::array<std::optional<LoadRequest>, 2> inFlight_;
  mutable std::array<std::optional<Loaded>, 2> delivered_;
  // Where a view wanted records but the loader found too many: level 0 there.
  mutable std::array<std::optional<TimeRange>, 2> tooManyRecords_;
  mutable std::thread loader_;
};

}  // namespace kestavon::plot
