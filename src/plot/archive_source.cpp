#include "plot/archive_source.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "archive/archive_blocks.h"
#include "decode/channel_table.h"

namespace kestavon::plot {
namespace {

constexpr int kOverviewColumns = 2000;

archive::FrameRange WholeSeconds(TimeRange range) {
  return {static_cast<int64_t>(std::floor(range.begin)), static_cast<int64_t>(std::ceil(range.end))};
}

}  // namespace

ArchiveSource::ArchiveSource(archive::ArchiveStore& store, std::optional<TimeRange> limit)
    : store_(store), limit_(limit) {}

ArchiveSource::~ArchiveSource() {
  {
    const std::lock_guard lock(loadMutex_);
    stop_ = true;
  }
  loadWake_.notify_all();
  if (loader_.joinable()) loader_.join();
  if (reader_.joinable()) reader_.join();
}

namespace {

// At most how many blocks of `level` there are under the blocks of the
// level above it: one per width of `level` in each one's span, or its count
// if that is fewer. Passes rarely fill a coarse block, so the true number is
// often a half of it or less.
size_t EstimateBlocks(int level, const std::array<std::vector<archive::Block>, 2>& coarser) {
  const int64_t width = archive::kBlockSeconds[static_cast<size_t>(level)];
  size_t estimate = 0;
  for (const std::vector<archive::Block>& blocks : coarser) {
    for (const archive::Block& block : blocks) {
      estimate += static_cast<size_t>(
          std::min<int64_t>(block.count, (block.lastTime / width) - (block.firstTime / width) + 1));
    }
  }
  return estimate;
}

}  // namespace

void ArchiveSource::Prefetch(StoreOpener connect, std::function<void()> ready, size_t maxBlocks) {
  if (reader_.joinable() || !span_) return;
  connect_ = connect;
  ready_ = ready;
  remote_ = store_.Files().empty();
  std::array<std::vector<archive::Block>, 2> coarsest = {coarsest_[0].blocks, coarsest_[1].blocks};
  prefetch_ = PrefetchState::Reading;
  reader_ = std::thread([this, connect = std::move(connect), ready = std::move(ready), maxBlocks,
                         above = std::move(coarsest)]() mutable { ReadAhead(connect, ready, maxBlocks, std::move(above)); });
}

// On the prefetch thread: touches only its own connection, the limit and
// the counts Open found (neither changes after Open), and each level of
// prefetched_ before it is published by finestReady_. `above` holds the
// coarsest blocks, as Open read them. The levels come coarse to fine, each
// as soon as it is in: a wide view is answered by the first.
void ArchiveSource::ReadAhead(const StoreOpener& connect, const std::function<void()>& ready, size_t maxBlocks,
                              std::array<std::vector<archive::Block>, 2> above) {
  const std::unique_ptr<archive::ArchiveStore> store = connect ? connect() : nullptr;
  const auto fail = [&] {
    if (stop_) return;
    prefetch_ = PrefetchState::Failed;
    // Views drawn meanwhile from a coarser level ask again, now per view.
    if (ready) ready();
  };
  if (!store) return fail();
  const archive::FrameRange range = limit_ ? WholeSeconds(*limit_) : archive::FrameRange{};
  for (int level = kTopLevel - 1; level >= 0 && !stop_; --level) {
    // A level that may hold more blocks than can be read ahead is counted
    // first (by the blocks' spans alone, a small part of their bytes), so
    // that one that does is not read up to the bound, which would take the
    // time of the views it was meant to answer.
    if (EstimateBlocks(level, above) > maxBlocks) {
      size_t spans = 0;
      for (const archive::FrameKind kind : {archive::FrameKind::Sensor, archive::FrameKind::Power}) {
        const archive::Status counted = store->ScanBlockSpans(level, range, kind, [&](const archive::BlockSpan&) {
          return !stop_ && ++spans <= maxBlocks;
        });
        if (stop_) return;
        if (!counted.ok() || spans > maxBlocks) return fail();
      }
    }
    std::array<Loaded, 2> whole;
    size_t blocks = 0;
    for (const archive::FrameKind kind : {archive::FrameKind::Sensor, archive::FrameKind::Power}) {
      Loaded& loaded = whole[kind == archive::FrameKind::Sensor ? 0 : 1];
      loaded.level = level;
      const archive::Status status = store->ScanBlocks(level, range, kind, [&](const archive::Block& block) {
        if (stop_ || ++blocks > maxBlocks) return false;
        if (!limit_ || (block.lastTime >= limit_->begin && block.firstTime <= limit_->end)) {
          loaded.blocks.push_back(block);
        }
        return true;
      });
      // Too many to hold, or unreadable here: each view reads what it needs.
      if (stop_) return;
      if (!status.ok() || blocks > maxBlocks) return fail();
    }
    auto& series = prefetched_[static_cast<size_t>(level)];
    for (int channel = 0; channel < kChannelCount && !stop_; ++channel) {
      series[static_cast<size_t>(channel)] = Build(whole[IsSensorChannel(channel) ? 0 : 1], channel);
    }
    if (stop_) return;
    finestReady_.store(level, std::memory_order_release);
    if (level == 0) prefetch_.store(PrefetchState::Ready, std::memory_order_release);
    if (ready) ready();
    above = {std::move(whole[0].blocks), std::move(whole[1].blocks)};
  }
}

std::shared_ptr<const PlotSeries> ArchiveSource::ReadAheadSeries(int level, int channel) const {
  if (level < 0 || level >= kTopLevel || level < finestReady_.load(std::memory_order_acquire)) return nullptr;
  return prefetched_[static_cast<size_t>(level)][static_cast<size_t>(channel)];
}

TimeRange ArchiveSource::Clip(TimeRange range) const {
  if (!limit_) return range;
  return {std::max(range.begin, limit_->begin), std::min(range.end, limit_->end)};
}

bool ArchiveSource::Open() {
  span_.reset();
  withoutTime_ = {};
  if (!limit_) {
    std::array<long long, 3> untimed{};
    const archive::Status status = store_.FramesWithoutTime(untimed);
    if (!status.ok()) {
      error_ = status.error;
      return false;
    }
    withoutTime_ = {untimed[static_cast<size_t>(archive::FrameKind::Sensor)],
                    untimed[static_cast<size_t>(archive::FrameKind::Power)]};
  }
  // The coarsest blocks give the span; the edge blocks' records give its
  // exact ends when a limit cuts them.
  archive::FrameRange range;
  if (limit_) range = WholeSeconds(*limit_);
  std::optional<int64_t> first, last;
  // The same read fills the coarsest level, which every wide view draws.
  for (size_t list : {0, 1}) {
    coarsest_[list] = Loaded{};
    coarsest_[list].level = kTopLevel;
    coarsest_[list].range = limit_ ? *limit_ : TimeRange{-1e18, 1e18};
  }
  const archive::Status status =
      store_.ScanBlocks(kTopLevel, range, std::nullopt, [&](const archive::Block& block) {
    if (block.kind == archive::FrameKind::Beacon) return true;
    first = std::min(first.value_or(block.firstTime), block.firstTime);
    last = std::max(last.value_or(block.lastTime), block.lastTime);
    if (!limit_ || (block.lastTime >= limit_->begin && block.firstTime <= limit_->end)) {
      coarsest_[block.kind == archive::FrameKind::Sensor ? 0 : 1].blocks.push_back(block);
    }
    return true;
  });
  if (!status.ok()) {
    coarsest_ = {};
    error_ = status.error;
    return false;
  }
  if (!first) return true;
  if (!limit_ || (*first >= limit_->begin && *last <= limit_->end)) {
    span_ = TimeRange{static_cast<double>(*first), static_cast<double>(*last)};
    return true;
  }
  // A limit inside the blocks: the records at its ends say where they are.
  std::optional<double> begin, end;
  const archive::Status edges = store_.Scan(WholeSeconds(*limit_), [&](const archive::StoredFrame& frame) {
    if (frame.kind == archive::FrameKind::Beacon || !frame.rxUtc) return true;
    const double t = static_cast<double>(*frame.rxUtc);
    if (t < limit_->begin || t > limit_->end) return true;
    if (!begin) begin = t;
    end = t;
    return true;
  });
  if (!edges.ok()) {
    error_ = edges.error;
    return false;
  }
  if (begin) span_ = TimeRange{*begin, *end};
  return true;
}

bool ArchiveSource::Load(Loaded& loaded, archive::FrameKind kind, int level, TimeRange range) const {
  const archive::Status status = Read(store_, loaded, kind, level, range);
  if (!status.ok()) {
    if (error_.empty()) error_ = status.error;
    return false;
  }
  return true;
}

archive::Status ArchiveSource::Read(archive::ArchiveStore& store, Loaded& loaded, archive::FrameKind kind, int level,
                                    TimeRange range) const {
  loaded = Loaded{};
  loaded.level = level;
  loaded.range = range;
  const archive::FrameRange wanted = WholeSeconds(range);
  archive::Status status;
  if (level >= 0) {
    status = store.ScanBlocks(level, wanted, kind, [&](const archive::Block& block) {
      if (!limit_ || (block.lastTime >= limit_->begin && block.firstTime <= limit_->end)) {
        loaded.blocks.push_back(block);
      }
      return true;
    });
  } else {
    status = store.Scan(wanted, [&](const archive::StoredFrame& frame) {
      if (frame.kind != kind || !frame.rxUtc) return true;
      const double t = static_cast<double>(*frame.rxUtc);
      if (limit_ && (t < limit_->begin || t > limit_->end)) return true;
      archive::Block one;
      one.kind = kind;
      one.Add(*frame.rxUtc, frame.values);
      loaded.blocks.push_back(std::move(one));
      return true;
    });
  }
  return status;
}

bool ArchiveSource::Loading() const {
  const std::lock_guard lock(loadMutex_);
  return requested_[0] || requested_[1] || inFlight_[0] || inFlight_[1];
}

bool ArchiveSource::LoadsInBackground() const {
  if (!connect_ || loaderFailed_.load()) return false;
  return remote_ || prefetch_.load(std::memory_order_acquire) == PrefetchState::Failed;
}

bool ArchiveSource::TakeDelivered(size_t list, int level, TimeRange view) const {
  const std::lock_guard lock(loadMutex_);
  std::optional<Loaded>& delivered = delivered_[list];
  if (!delivered || delivered->range.begin > view.begin || delivered->range.end < view.end) return false;
  if (delivered->level != level && !(level == -1 && delivered->level == 0)) return false;
  if (level == -1 && delivered->level == 0) tooManyRecords_[list] = delivered->range;
  loaded_[list] = std::move(*delivered);
  delivered.reset();
  return true;
}

void ArchiveSource::RequestLoad(size_t list, const LoadRequest& request) const {
  {
    const std::lock_guard lock(loadMutex_);
    if (requested_[list] == request || inFlight_[list] == request) return;
    requested_[list] = request;
    if (!loader_.joinable()) loader_ = std::thread(&ArchiveSource::LoadLoop, const_cast<ArchiveSource*>(this));
  }
  loadWake_.notify_all();
}

// The finest series already read that spans `view`, else the finest level
// read ahead whole, else the coarsest level's (read once, whole).
std::shared_ptr<const PlotSeries> ArchiveSource::SeriesWhileLoading(size_t list, int channel, TimeRange view,
                                                                    TimeRange whole) const {
  Loaded& loaded = loaded_[list];
  if (loaded.level >= -1 && loaded.range.begin <= view.begin && loaded.range.end >= view.end) {
    auto& series = loaded.series[channel];
    if (!series) series = Build(loaded, channel);
    return series;
  }
  if (auto ahead = ReadAheadSeries(finestReady_.load(std::memory_order_acquire), channel)) return ahead;
  Loaded& coarse = coarsest_[list];
  if (coarse.level != kTopLevel) {
    Load(coarse, list == 0 ? archive::FrameKind::Sensor : archive::FrameKind::Power, kTopLevel, whole);
  }
  auto& series = coarse.series[channel];
  if (!series) series = Build(coarse, channel);
  return series;
}

// On the loader thread: touches its own connection, the requests and what
// it delivers (under loadMutex_), and the limit, which never changes.
void ArchiveSource::LoadLoop() {
  std::unique_ptr<archive::ArchiveStore> store;
  for (;;) {
    LoadRequest request;
    size_t list = 0;
    {
      std::unique_lock lock(loadMutex_);
      loadWake_.wait(lock, [this] { return stop_ || requested_[0] || requested_[1]; });
      if (stop_) return;
      list = requested_[0] ? 0 : 1;
      request = *requested_[list];
      requested_[list].reset();
      inFlight_[list] = request;
    }
    if (!store) store = connect_();
    if (!store) {
      loaderFailed_ = true;
      const std::lock_guard lock(loadMutex_);
      inFlight_[list].reset();
      return;
    }
    int level = request.level;
    if (level == -1) {
      // Records only where they are few enough to draw at once.
      long long records = 0;
      const archive::Status counted =
          store->ScanBlocks(0, WholeSeconds(request.range), std::nullopt, [&](const archive::Block& block) {
            records += block.count;
            return records <= kMaxRecordsRead && !stop_;
          });
      if (!counted.ok() || records > kMaxRecordsRead) level = 0;
    }
    Loaded loaded;
    const archive::Status status = Read(*store, loaded, request.kind, level, request.range);
    // The series of every channel of the list are made here too, so that
    // the drawing that shows them only draws.
    for (int channel = 0; channel < kChannelCount && status.ok() && !stop_; ++channel) {
      if (IsSensorChannel(channel) == (request.kind == archive::FrameKind::Sensor)) {
        loaded.series[channel] = Build(loaded, channel);
      }
    }
    {
      const std::lock_guard lock(loadMutex_);
      inFlight_[list].reset();
      if (stop_) return;
      // A view that could not be read stays as it is drawn; a later view asks again.
      if (status.ok()) delivered_[list] = std::move(loaded);
    }
    if (status.ok() && ready_) ready_();
  }
}

std::shared_ptr<const PlotSeries> ArchiveSource::Build(const Loaded& loaded, int channel) const {
  const size_t slot = static_cast<size_t>(Channel(channel).slot);
  std::vector<SeriesPoint> points;
  points.reserve(loaded.blocks.size() * (loaded.level >= 0 ? 4 : 1));
  // A pass breaks between blocks (or records) as far apart as the records'
  // passes are, never inside a block: its points stand for its records,
  // which may lie further apart than a pass break only where a column of
  // the view holds the whole block.
  std::vector<size_t> passStarts;
  std::optional<double> lastBefore;
  for (const archive::Block& block : loaded.blocks) {
    if (slot >= block.channels.size()) continue;
    const archive::ChannelEnvelope& e = block.channels[slot];
    const double first = static_cast<double>(block.firstTime);
    const double last = static_cast<double>(block.lastTime);
    if (lastBefore && first - *lastBefore > kPassBreakSeconds) passStarts.push_back(points.size());
    lastBefore = last;
    if (block.count == 1) {
      points.push_back({first, e.first, 0, 1, e.sum});
      continue;
    }
    points.push_back({first, e.first, 0, block.count, e.sum});
    if (block.count > 2) {
      // The extremes between the ends, in no particular order: the envelope
      // of a column that holds the block shows both, whatever their order.
      points.push_back({first + (last - first) / 3, e.min, 0, 0, 0.0});
      points.push_back({first + (last - first) * 2 / 3, e.max, 0, 0, 0.0});
    }
    points.push_back({last, e.last, 0, 0, 0.0});
  }
  return std::make_shared<const PlotSeries>(channel, points, withoutTime_[IsSensorChannel(channel) ? 0 : 1],
                                            std::move(passStarts));
}

std::shared_ptr<const PlotSeries> ArchiveSource::SeriesFor(int channel, TimeRange view, int columns) const {
  if (!IsValidChannel(channel)) return std::make_shared<const PlotSeries>(channel, std::vector<SeriesPoint>{}, 0);
  const archive::FrameKind kind = IsSensorChannel(channel) ? archive::FrameKind::Sensor : archive::FrameKind::Power;
  Loaded& loaded = loaded_[kind == archive::FrameKind::Sensor ? 0 : 1];
  const double perColumn = view.width() / std::max(columns, 1);
  int level = -1;
  for (int l = kTopLevel; l >= 0; --l) {
    if (perColumn >= static_cast<double>(archive::kBlockSeconds[static_cast<size_t>(l)])) {
      level = l;
      break;
    }
  }
  if (level >= 0 && level < kTopLevel) {
    if (auto ahead = ReadAheadSeries(level, channel)) return ahead;
    // Still being read: the finest level in so far, at once.
    if (Prefetching()) {
      level = finestReady_.load(std::memory_order_acquire);
      if (auto ahead = ReadAheadSeries(level, channel)) return ahead;
    }
  }
  // The coarsest level is small: read whole, once. Finer ones read the view
  // and half as much again on each side, so that panning reads nothing new
  // at first.
  const TimeRange whole = limit_ ? *limit_ : TimeRange{-1e18, 1e18};
  if (level == kTopLevel) {
    const size_t list = kind == archive::FrameKind::Sensor ? 0 : 1;
    Loaded& coarse = coarsest_[list];
    if (coarse.level != level) Load(coarse, kind, level, whole);
    auto& series = coarse.series[channel];
    if (!series) series = Build(coarse, channel);
    return series;
  }
  const TimeRange wanted = level == kTopLevel
                               ? whole
                               : Clip({view.begin - view.width() / 2, view.end + view.width() / 2});
  const size_t list = kind == archive::FrameKind::Sensor ? 0 : 1;
  if (LoadsInBackground()) {
    if (level == -1) {
      const std::lock_guard lock(loadMutex_);
      const std::optional<TimeRange>& many = tooManyRecords_[list];
      if (many && many->begin <= view.begin && many->end >= view.end) level = 0;
    }
    const bool ready = loaded.level == level && loaded.range.begin <= std::max(view.begin, whole.begin) &&
                       loaded.range.end >= std::min(view.end, whole.end);
    if (!ready && !TakeDelivered(list, level, view)) {
      RequestLoad(list, {kind, level, wanted});
      return SeriesWhileLoading(list, channel, view, whole);
    }
    auto& series = loaded_[list].series[channel];
    if (!series) series = Build(loaded_[list], channel);
    return series;
  }
  const bool covered = loaded.level == level && loaded.range.begin <= std::max(view.begin, whole.begin) &&
                       loaded.range.end >= std::min(view.end, whole.end);
  if (!covered) {
    if (level == -1) {
      // Records only where they are few enough to read at once (the frames
      // of every kind are read to find them).
      long long records = 0;
      const archive::Status counted =
          store_.ScanBlocks(0, WholeSeconds(wanted), std::nullopt, [&](const archive::Block& block) {
            records += block.count;
            return records <= kMaxRecordsRead;
          });
      if (!counted.ok() || records > kMaxRecordsRead) level = 0;
    }
    if (auto ahead = ReadAheadSeries(level, channel)) return ahead;
    if (level >= 0 && Prefetching()) {
      // The finest level in so far, at once.
      if (auto ahead = ReadAheadSeries(finestReady_.load(std::memory_order_acquire), channel)) return ahead;
      return SeriesFor(channel, Span().value_or(view), 1);  // the coarsest level whole
    }
    if (!(loaded.level == level && loaded.range.begin <= view.begin && loaded.range.end >= view.end)) {
      Load(loaded, kind, level, wanted);
    }
  }
  auto& series = loaded.series[channel];
  if (!series) series = Build(loaded, channel);
  return series;
}

PlotSeries ArchiveSource::Series(int channel) const {
  if (!span_) return PlotSeries(channel, {}, IsValidChannel(channel) ? withoutTime_[IsSensorChannel(channel) ? 0 : 1] : 0);
  return *SeriesFor(channel, *span_, kOverviewColumns);
}

}  // namespace kestavon::plot
