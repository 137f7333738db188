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

void ArchiveSource::Prefetch(StoreOpener connect, std::function<void()> ready, size_t maxBlocks) {
  if (reader_.joinable() || !span_) return;
  connect_ = connect;
  ready_ = ready;
  remote_ = store_.Files().empty();
  // The coarsest blocks tell about how many of the finest there are (one
  // per level-0 width of each one's span, or its count if that is fewer):
  // an archive that holds plainly more than can be read ahead is not read
  // up to the bound first, which would take the time of the views it was
  // meant to answer. A wrong guess only means views read per view.
  const int64_t finest = archive::kBlockSeconds[0];
  size_t estimate = 0;
  for (const Loaded& coarse : coarsest_) {
    for (const archive::Block& block : coarse.blocks) {
      estimate += static_cast<size_t>(std::min<int64_t>(
          block.count, (block.lastTime / finest) - (block.firstTime / finest) + 1));
    }
  }
  if (estimate > maxBlocks) {
    prefetch_ = PrefetchState::Failed;
    return;
  }
  prefetch_ = PrefetchState::Reading;
  reader_ = std::thread([this, connect = std::move(connect), ready = std::move(ready), maxBlocks] {
    ReadAhead(connect, ready, maxBlocks);
  });
}

// On the prefetch thread: touches only its own connection, the limit and
// the counts Open found (neither changes after Open), and prefetched_
// before it is published.
void ArchiveSource::ReadAhead(const StoreOpener& connect, const std::function<void()>& ready, size_t maxBlocks) {
  const std::unique_ptr<archive::ArchiveStore> store = connect ? connect() : nullptr;
  if (!store) {
    prefetch_ = PrefetchState::Failed;
    return;
  }
  const archive::FrameRange range = limit_ ? WholeSeconds(*limit_) : archive::FrameRange{};
  std::array<Loaded, 2> whole;
  size_t blocks = 0;
  for (const archive::FrameKind kind : {archive::FrameKind::Sensor, archive::FrameKind::Power}) {
    Loaded& loaded = whole[kind == archive::FrameKind::Sensor ? 0 : 1];
    loaded.level = 0;
    const archive::Status status = store->ScanBlocks(0, range, kind, [&](const archive::Block& block) {
      if (stop_ || ++blocks > maxBlocks) return false;
      if (!limit_ || (block.lastTime >= limit_->begin && block.firstTime <= limit_->end)) {
        loaded.blocks.push_back(block);
      }
      return true;
    });
    // Too many to hold, or unreadable here: each view reads what it needs.
    if (!status.ok() || stop_ || blocks > maxBlocks) {
      prefetch_ = PrefetchState::Failed;
      return;
    }
  }
  for (int channel = 0; channel < kChannelCount && !stop_; ++channel) {
    prefetched_[static_cast<size_t>(channel)] = Build(whole[IsSensorChannel(channel) ? 0 : 1], channel);
  }
  if (stop_) return;
  prefetch_.store(PrefetchState::Ready, std::memory_order_release);
  if (ready) ready();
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
    coarsest_[list].level = archive::kBlockLevels - 1;
    coarsest_[list].range = limit_ ? *limit_ : TimeRange{-1e18, 1e18};
  }
  const archive::Status status =
      store_.ScanBlocks(archive::kBlockLevels - 1, range, std::nullopt, [&](const archive::Block& block) {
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

// The finest series already read that spans `view`, else the coarsest
// level's (read once, whole).
std::shared_ptr<const PlotSeries> ArchiveSource::SeriesWhileLoading(size_t list, int channel, TimeRange view,
                                                                    TimeRange whole) const {
  Loaded& loaded = loaded_[list];
  if (loaded.level >= -1 && loaded.range.begin <= view.begin && loaded.range.end >= view.end) {
    auto& series = loaded.series[channel];
    if (!series) series = Build(loaded, channel);
    return series;
  }
  Loaded& coarse = coarsest_[list];
  if (coarse.level != archive::kBlockLevels - 1) {
    Load(coarse, list == 0 ? archive::FrameKind::Sensor : archive::FrameKind::Power, archive::kBlockLevels - 1, whole);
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
  for (const archive::Block& block : loaded.blocks) {
    if (slot >= block.channels.size()) continue;
    const archive::ChannelEnvelope& e = block.channels[slot];
    const double first = static_cast<double>(block.firstTime);
    const double last = static_cast<double>(block.lastTime);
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
  return std::make_shared<const PlotSeries>(channel, std::move(points),
                                            withoutTime_[IsSensorChannel(channel) ? 0 : 1]);
}

std::shared_ptr<const PlotSeries> ArchiveSource::SeriesFor(int channel, TimeRange view, int columns) const {
  if (!IsValidChannel(channel)) return std::make_shared<const PlotSeries>(channel, std::vector<SeriesPoint>{}, 0);
  const archive::FrameKind kind = IsSensorChannel(channel) ? archive::FrameKind::Sensor : archive::FrameKind::Power;
  Loaded& loaded = loaded_[kind == archive::FrameKind::Sensor ? 0 : 1];
  const double perColumn = view.width() / std::max(columns, 1);
  int level = -1;
  for (int l = archive::kBlockLevels - 1; l >= 0; --l) {
    if (perColumn >= static_cast<double>(archive::kBlockSeconds[static_cast<size_t>(l)])) {
      level = l;
      break;
    }
  }
  if (level == 0) {
    if (Prefetched()) return prefetched_[static_cast<size_t>(channel)];
    // Still being read: the coarser level, at once.
    if (prefetch_.load(std::memory_order_acquire) == PrefetchState::Reading) level = archive::kBlockLevels - 1;
  }
  // The coarsest level is small: read whole, once. Finer ones read the view
  // and half as much again on each side, so that panning reads nothing new
  // at first.
  const TimeRange whole = limit_ ? *limit_ : TimeRange{-1e18, 1e18};
  if (level == archive::kBlockLevels - 1) {
    const size_t list = kind == archive::FrameKind::Sensor ? 0 : 1;
    Loaded& coarse = coarsest_[list];
    if (coarse.level != level) Load(coarse, kind, level, whole);
    auto& series = coarse.series[channel];
    if (!series) series = Build(coarse, channel);
    return series;
  }
  const TimeRange wanted = level == archive::kBlockLevels - 1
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
    if (level == 0 && Prefetched()) return prefetched_[static_cast<size_t>(channel)];
    if (level == 0 && prefetch_.load(std::memory_order_acquire) == PrefetchState::Reading) {
      return SeriesFor(channel, Span().value_or(view), 1);  // level 1 whole, at once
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
