// The archive as a plot source: whatever the view, its series keep every
// peak, count every record, break between passes, and read records where a
// view is narrow enough; a pass or a time range limits it; an archive of
// version 1 read as it is gives the same series.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <future>
#include <thread>

#include "archive/archive_blocks.h"
#include "archive/archive_fixture.h"
#include "plot/archive_source.h"
#include "plot/envelope.h"
#include "support/wrapped_store.h"

namespace kestavon::test {
namespace {

using plot::ArchiveSource;
using plot::TimeRange;

constexpr int64_t kStart = 1777615200;  // 2026-05-01 06:00:00 UTC
constexpr int kSpikeAt = 86400 + 301;     // a single high value in the second pass

std::string StampAt(int64_t seconds) {
  const time_t t = static_cast<time_t>(kStart + seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
  return text;
}

int16_t RawGyroX(int n) { return n == kSpikeAt ? 20000 : static_cast<int16_t>(std::lround(std::sin(n / 40.0) * 800)); }

// Three ten-minute passes a day apart: a sensor frame every second second,
// a power frame every third.
Bytes Mission() {
  Bytes capture;
  for (int day = 0; day < 3; ++day) {
    for (int i = 0; i < 600; ++i) {
      const int n = day * 86400 + i;
      Bytes frame;
      if (n % 2 == 1) {
        frame = SensorFrame();
        PutLE(frame, 24, RawGyroX(n));
      } else if (n % 3 == 0) {
        frame = PowerFrame();
        PutBE(frame, 23, static_cast<int16_t>(n % 1000));
      } else {
        continue;
      }
      const Bytes part = Concat({Kiss(TimestampFrame(StampAt(n))), Kiss(frame)});
      capture.insert(capture.end(), part.begin(), part.end());
    }
  }
  return capture;
}

class ArchiveSourceTest : public ArchiveFixture {
 protected:
  void SetUp() override {
    ArchiveFixture::SetUp();
    Add(Mission());
    for (const ArchiveRow& row : Rows()) {
      if (row.kind == archive::FrameKind::Sensor) gyroX.push_back({static_cast<double>(*row.rxUtc), row.values[0]});
    }
  }
  // Gyro X of every sensor record: time, value.
  std::vector<std::pair<double, double>> gyroX;
};

double Max(const std::vector<std::pair<double, double>>& points) {
  double max = -1e300;
  for (const auto& p : points) max = std::max(max, p.second);
  return max;
}

TEST_F(ArchiveSourceTest, EveryViewKeepsThePeaksCountsTheRecordsAndBreaksBetweenPasses) {
  ArchiveSource source(*store);
  ASSERT_TRUE(source.Open()) << source.error();
  const TimeRange span = *source.Span();
  EXPECT_EQ(span.begin, kStart + 0);
  EXPECT_EQ(span.end, kStart + 2 * 86400 + 599);
  double sum = 0, min = 1e300;
  for (const auto& p : gyroX) {
    sum += p.second;
    min = std::min(min, p.second);
  }
  // Blocks of two minutes, of half an hour, of six hours, and records.
  for (const int columns : {1000, 40, 8, 200000}) {
    const std::shared_ptr<const plot::PlotSeries> series = source.SeriesFor(0, span, columns);
    ASSERT_TRUE(series) << columns;
    if (columns < 200000) {
      EXPECT_LT(series->size(), gyroX.size() / 4) << columns;
    } else {
      EXPECT_EQ(series->size(), gyroX.size());
    }
    double seenMax = -1e300, seenMin = 1e300;
    for (const plot::EnvelopeRun& run : plot::Envelope(*series, span, 1600)) {
      for (const plot::EnvelopeColumn& c : run) {
        seenMax = std::max(seenMax, c.max);
        seenMin = std::min(seenMin, c.min);
      }
    }
    EXPECT_EQ(seenMax, Max(gyroX)) << columns;
    EXPECT_EQ(seenMin, min) << columns;
    const plot::SeriesStatistics stats = series->Statistics(span.begin, span.end);
    EXPECT_EQ(stats.count, gyroX.size()) << columns;
    EXPECT_NEAR(stats.mean, sum / static_cast<double>(gyroX.size()), 1e-9) << columns;
    EXPECT_EQ(stats.last, gyroX.back().second) << columns;
    EXPECT_EQ(series->passStarts().size(), 2u) << columns;
  }
}

// A six-hour block may hold passes hours apart; its points stand for all of
// them, so no line breaks between its own points. The view's columns are
// wider than the block there: the records' own gap lies inside a column.
TEST_F(ArchiveSourceTest, ACoarseBlockIsOneStretchOfLineWhateverTheGapsInsideIt) {
  Bytes second;
  for (int n = 7201; n < 7500; n += 2) {
    const Bytes part = Concat({Kiss(TimestampFrame(StampAt(n))), Kiss(SensorFrame())});
    second.insert(second.end(), part.begin(), part.end());
  }
  Add(second, "b.kss");
  ArchiveSource source(*store);
  ASSERT_TRUE(source.Open()) << source.error();
  const TimeRange span = *source.Span();
  struct Case {
    int columns;
    size_t passStarts;
  };
  // Six-hour blocks (the day's two passes in one), half-hour blocks, records.
  for (const Case c : {Case{8, 2}, Case{40, 3}, Case{200000, 3}}) {
    const std::shared_ptr<const plot::PlotSeries> series = source.SeriesFor(0, span, c.columns);
    ASSERT_TRUE(series);
    EXPECT_EQ(series->passStarts().size(), c.passStarts) << c.columns;
  }
}

TEST_F(ArchiveSourceTest, ANarrowViewReadsTheRecordsThemselves) {
  ArchiveSource source(*store);
  ASSERT_TRUE(source.Open());
  const TimeRange view{kStart + 86400 + 200.0, kStart + 86400 + 400.0};
  const std::shared_ptr<const plot::PlotSeries> series = source.SeriesFor(0, view, 1600);
  std::vector<std::pair<double, double>> expected;
  for (const auto& p : gyroX) {
    if (p.first >= view.begin - view.width() / 2 && p.first <= view.end + view.width() / 2) expected.push_back(p);
  }
  ASSERT_EQ(series->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(series->times()[i], expected[i].first);
    EXPECT_EQ(series->values()[i], expected[i].second);
  }
  // A power channel reads the power records.
  EXPECT_EQ(source.SeriesFor(11, view, 1600)->size(), 67u);  // one every six seconds
  // The same view again is the same series, read once.
  EXPECT_EQ(source.SeriesFor(0, view, 1600), series);
}

TEST_F(ArchiveSourceTest, ALimitShowsOnlyItsRecords) {
  // A pass whole, and a range that cuts blocks at both ends.
  struct Case {
    TimeRange limit;
    TimeRange span;
  };
  const Case cases[] = {
      {{kStart + 86400.0, kStart + 86400 + 599.0}, {kStart + 86400.0, kStart + 86400 + 599.0}},
      {{kStart + 86400 + 90.0, kStart + 2 * 86400 + 150.0}, {kStart + 86400 + 90.0, kStart + 2 * 86400 + 150.0}},
  };
  for (const Case& c : cases) {
    ArchiveSource source(*store, c.limit);
    ASSERT_TRUE(source.Open());
    ASSERT_TRUE(source.Span());
    EXPECT_EQ(*source.Span(), c.span);
    const std::shared_ptr<const plot::PlotSeries> records = source.SeriesFor(0, c.span, 100000);
    size_t inLimit = 0;
    for (const auto& p : gyroX) inLimit += p.first >= c.limit.begin && p.first <= c.limit.end;
    EXPECT_EQ(records->size(), inLimit);
    EXPECT_GE(records->times().front(), c.limit.begin);
    EXPECT_LE(records->times().back(), c.limit.end);
  }
  ArchiveSource none(*store, TimeRange{kStart + 5000.0, kStart + 6000.0});
  ASSERT_TRUE(none.Open());
  EXPECT_FALSE(none.Span());
}

TEST_F(ArchiveSourceTest, ANarrowViewOfTooManyRecordsReadsTheFinestBlocks) {
  // Ten thousand sensor records a second apart, two days after the others.
  constexpr int kFrom = 3 * 86400;
  Bytes dense;
  for (int i = 0; i < 10'000; ++i) {
    Bytes frame = SensorFrame();
    PutLE(frame, 24, static_cast<int16_t>(i % 500));
    const Bytes part = Concat({Kiss(TimestampFrame(StampAt(kFrom + i))), Kiss(frame)});
    dense.insert(dense.end(), part.begin(), part.end());
  }
  Add(dense, "dense.kss");
  ArchiveSource source(*store);
  ASSERT_TRUE(source.Open());
  // Half of them in view, all of them around it: more than are read at once.
  const TimeRange wide{kStart + kFrom + 2500.0, kStart + kFrom + 7500.0};
  ASSERT_GT(10'000, ArchiveSource::kMaxRecordsRead);
  const std::shared_ptr<const plot::PlotSeries> blocks = source.SeriesFor(0, wide, 4000);
  EXPECT_LT(blocks->size(), 5000u);
  // Counted by whole blocks: right to within a block at each end.
  EXPECT_NEAR(static_cast<double>(blocks->Statistics(wide.begin, wide.end).count), 5001.0,
              2.0 * static_cast<double>(archive::kBlockSeconds[0]));
  const double blocksMax = blocks->Statistics(wide.begin, wide.end).max;
  // A tenth of them in view: the records.
  const TimeRange narrow{kStart + kFrom + 4000.0, kStart + kFrom + 5000.0};
  const std::shared_ptr<const plot::PlotSeries> records = source.SeriesFor(0, narrow, 4000);
  EXPECT_EQ(records->size(), 2001u);
  EXPECT_EQ(records->Statistics(narrow.begin, narrow.end).max, blocksMax);
}

TEST_F(ArchiveSourceTest, RecordsWithoutAReceiveTimeAreLeftOutAndCounted) {
  Add(Concat({Kiss(SensorFrame()), Kiss(SensorFrame()), Kiss(PowerFrame())}), "untimed.kss");
  ArchiveSource source(*store);
  ASSERT_TRUE(source.Open());
  EXPECT_EQ(source.Series(0).withoutTime(), 2);
  EXPECT_EQ(source.Series(0).size(), gyroX.size());
  EXPECT_EQ(source.SeriesFor(20, *source.Span(), 100)->withoutTime(), 1);
  // A pass or a range holds none of them.
  ArchiveSource pass(*store, TimeRange{kStart + 0.0, kStart + 599.0});
  ASSERT_TRUE(pass.Open());
  EXPECT_EQ(pass.Series(0).withoutTime(), 0);
}

TEST_F(ArchiveSourceTest, AVersionOneArchiveGivesTheSameSeries) {
  ArchiveSource current(*store);
  ASSERT_TRUE(current.Open());
  std::vector<std::shared_ptr<const plot::PlotSeries>> expected;
  const TimeRange span = *current.Span();
  for (const int columns : {40, 1000}) expected.push_back(current.SeriesFor(12, span, columns));
  store.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE blocks; PRAGMA user_version=1", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(archive::SqliteArchiveStore::Open(path, archive::OpenMode::Reading, store).ok());
  ArchiveSource old(*store);
  ASSERT_TRUE(old.Open());
  EXPECT_EQ(*old.Span(), span);
  size_t i = 0;
  for (const int columns : {40, 1000}) {
    const std::shared_ptr<const plot::PlotSeries> series = old.SeriesFor(12, span, columns);
    EXPECT_EQ(series->times(), expected[i]->times()) << columns;
    EXPECT_EQ(series->values(), expected[i]->values()) << columns;
    ++i;
  }
}

// Read ahead for a window: while the finest blocks are read, a view that
// needs them gets the coarser level at once with every peak; once they are
// in, every view of blocks is answered from them alone and looks as it does
// read per view; an archive too large to hold is read per view in the
// background, and a connection that fails leaves each view read as before.
TEST_F(ArchiveSourceTest, PrefetchedBlocksAnswerEveryViewAsAReadPerViewDoes) {
  ArchiveSource perView(*store);
  ASSERT_TRUE(perView.Open());
  const TimeRange span = *perView.Span();
  const TimeRange views[] = {span, {span.begin + 3600, span.begin + 86400 + 3600}, {kStart + 86400 - 40000.0, kStart + 86400 + 60000.0}};
  const auto same = [&](const ArchiveSource& source, int channel) {
    for (const TimeRange& view : views) {
      const int columns = static_cast<int>(view.width() / 150);  // 150 s a column: the finest blocks
      // A source that reads per view in the background answers at once with
      // what it has, and with the view's own once it is read.
      source.SeriesFor(channel, view, columns);
      for (int i = 0; i < 2000 && source.Loading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::shared_ptr<const plot::PlotSeries> got = source.SeriesFor(channel, view, columns);
      const std::shared_ptr<const plot::PlotSeries> want = perView.SeriesFor(channel, view, columns);
      EXPECT_EQ(plot::Envelope(*got, view, columns), plot::Envelope(*want, view, columns)) << view.begin;
      const plot::SeriesStatistics a = got->Statistics(view.begin, view.end), b = want->Statistics(view.begin, view.end);
      EXPECT_EQ(a.count, b.count);
      EXPECT_EQ(a.max, b.max);
      EXPECT_NEAR(a.mean, b.mean, 1e-9);
    }
  };
  const auto opener = [this](std::shared_future<void> go) {
    return [this, go]() -> std::unique_ptr<archive::ArchiveStore> {
      go.wait();
      std::unique_ptr<archive::SqliteArchiveStore> own;
      if (!archive::SqliteArchiveStore::Open(path, archive::OpenMode::Reading, own).ok()) return nullptr;
      return own;
    };
  };

  std::promise<void> go;
  std::atomic<int> readyCalls{0};
  ArchiveSource ahead(*store);
  ASSERT_TRUE(ahead.Open());
  ahead.Prefetch(opener(go.get_future().share()), [&] { ++readyCalls; });
  // Still reading: the coarsest level for every finer view, the peak kept.
  ASSERT_TRUE(ahead.Prefetching());
  const std::shared_ptr<const plot::PlotSeries> coarse = ahead.SeriesFor(0, span, 1000);
  EXPECT_EQ(coarse, ahead.SeriesFor(0, span, 40));
  EXPECT_EQ(coarse->Statistics(span.begin, span.end).max, Max(gyroX));
  go.set_value();
  for (int i = 0; i < 4000 && ahead.Prefetching(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(ahead.Prefetched());
  EXPECT_EQ(readyCalls.load(), archive::kBlockLevels - 1);  // as each level came in
  for (const int channel : {0, 11, 23}) same(ahead, channel);
  // One series for every view of the finest blocks: nothing read per view.
  EXPECT_EQ(ahead.SeriesFor(0, views[0], 1000), ahead.SeriesFor(0, views[1], 500));

  struct Fallback {
    bool connects;
    size_t maxBlocks;
  };
  for (const Fallback f : {Fallback{false, ArchiveSource::kMaxPrefetchBlocks}, Fallback{true, 3}}) {
    ArchiveSource source(*store);
    ASSERT_TRUE(source.Open());
    std::promise<void> now;
    now.set_value();
    std::atomic<int> calls{0};
    source.Prefetch(f.connects ? ArchiveSource::StoreOpener(opener(now.get_future().share()))
                               : ArchiveSource::StoreOpener([]() -> std::unique_ptr<archive::ArchiveStore> { return nullptr; }),
                    [&] { ++calls; }, f.maxBlocks);
    for (int i = 0; i < 2000 && source.Prefetching(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(source.Prefetching()) << f.maxBlocks;
    EXPECT_FALSE(source.Prefetched()) << f.maxBlocks;
    // A reading that failed (or found too many blocks) says so, so that
    // views drawn from the coarsest level meanwhile ask again.
    EXPECT_EQ(calls.load(), 1) << f.maxBlocks;
    same(source, 0);
  }
}

// An archive that occupies no files, as one on a server.
class ServerLikeStore final : public WrappedStore {
 public:
  using WrappedStore::WrappedStore;
  std::vector<std::string> Files() const override { return {}; }
};

// On a server, a view of records never waits for them: it is drawn at once
// from the blocks already read, the records are read on a thread of their
// own, `ready` says so, and the view then shows them, each record a point.
TEST_F(ArchiveSourceTest, OnAServerAViewOfRecordsIsDrawnAtOnceAndItsRecordsFollow) {
  ServerLikeStore server(*store);
  ArchiveSource source(server);
  ASSERT_TRUE(source.Open());
  std::atomic<int> readies = 0;
  source.Prefetch(
      [this]() -> std::unique_ptr<archive::ArchiveStore> {
        std::unique_ptr<archive::SqliteArchiveStore> own;
        if (!archive::SqliteArchiveStore::Open(path, archive::OpenMode::Reading, own).ok()) return nullptr;
        return own;
      },
      [&] { ++readies; });
  for (int i = 0; i < 2000 && source.Prefetching(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(source.Prefetched());
  const int afterPrefetch = readies;

  // Five minutes of the second pass: 150 sensor records, one of them the spike.
  const TimeRange view{kStart + 86400 + 200.0, kStart + 86400 + 500.0};
  const std::shared_ptr<const plot::PlotSeries> first = source.SeriesFor(0, view, 1000);
  EXPECT_TRUE(source.Loading());
  EXPECT_EQ(first->Statistics(view.begin, view.end).max, Max(gyroX)) << "the blocks drawn meanwhile keep the peak";
  for (int i = 0; i < 2000 && source.Loading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(readies, afterPrefetch + 1);
  const std::shared_ptr<const plot::PlotSeries> records = source.SeriesFor(0, view, 1000);
  EXPECT_FALSE(source.Loading());
  std::vector<std::pair<double, double>> inView;
  for (const auto& point : gyroX) {
    if (point.first >= view.begin && point.first <= view.end) inView.push_back(point);
  }
  ASSERT_EQ(records->LowerBound(view.end + 1) - records->LowerBound(view.begin), inView.size());
  EXPECT_EQ(records->Statistics(view.begin, view.end).count, static_cast<long long>(inView.size()));
  EXPECT_EQ(records->Statistics(view.begin, view.end).max, Max(inView));
  // A pan within what was read asks for nothing more.
  EXPECT_EQ(source.SeriesFor(0, {view.begin + 60, view.end + 60}, 1000), records);
  EXPECT_FALSE(source.Loading());
}

}  // namespace
}  // namespace kestavon::test
