// Copying between archives: a source that gained nothing since the last
// whole copy into a target is not read again, and anything it gains (a
// frame with a receive time or without one) makes the next copy read it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "archive/archive_copy.h"
#include "archive/frame_read_ahead.h"
#include "archive_open/open_archive.h"
#include "support/frames.h"
#include "support/temp_folder.h"
#include "support/wrapped_store.h"

namespace kestavon::archive {
namespace {

// A store that counts the frames its scans hand out.
class CountingStore final : public test::WrappedStore {
 public:
  explicit CountingStore(ArchiveStore& inner) : WrappedStore(inner) {}
  long long scanned = 0;

  Status Scan(const FrameRange& range, const std::function<bool(const StoredFrame&)>& visit) override {
    return WrappedStore::Scan(range, [&](const StoredFrame& frame) {
      ++scanned;
      return visit(frame);
    });
  }
};

// Adds sensor frames at `first`, `first` + 1 s, …; without a receive time
// when `first` is none.
void AddSensorFrames(ArchiveStore& store, std::optional<int64_t> first, int count, const std::string& source,
                     const std::string& station = "north", const std::string& rxPrefix = "rx ") {
  ASSERT_TRUE(store.BeginBatch(station, 1777615200).ok());
  ASSERT_TRUE(store.BeginSource(source).ok());
  const test::Bytes bytes = test::SensorFrame();
  const std::array<double, 11> values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (int i = 0; i < count; ++i) {
    ArchivedFrame frame;
    frame.bytes = bytes;
    frame.place = i;
    frame.values = values;
    std::string rx;
    if (first) {
      frame.rxUtc = *first + i;
      rx = rxPrefix + std::to_string(*frame.rxUtc);
      frame.rxText = rx;
    }
    bool added = false;
    ASSERT_TRUE(store.Add(frame, added).ok());
  }
  ASSERT_TRUE(store.Commit().ok());
}

TEST(CopyNewFrames, ASourceThatGainedNothingIsNotReadAgainAndOneThatDidIs) {
  const std::filesystem::path dir = test::MakeTempFolder("kestavon-copy-new-");
  std::unique_ptr<ArchiveStore> source, target;
  ASSERT_TRUE(OpenArchive((dir / "a.sqlite").string(), OpenMode::Adding, source).ok());
  ASSERT_TRUE(OpenArchive((dir / "b.sqlite").string(), OpenMode::Adding, target).ok());
  AddSensorFrames(*source, 1777615200, 50, "/a.kss");
  CountingStore counted(*source);

  struct Step {
    const char* what;
    std::function<void()> change;
    long long added;
    long long already;
    bool read;
  };
  const Step steps[] = {
      {"the first copy", [] {}, 50, 0, true},
      {"nothing new", [] {}, 0, 50, false},
      {"a frame with a receive time", [&] { AddSensorFrames(*source, 1777619000, 1, "/b.kss"); }, 1, 50, true},
      {"nothing new again", [] {}, 0, 51, false},
      {"a frame without one", [&] { AddSensorFrames(*source, std::nullopt, 1, "/c.kss"); }, 1, 51, true},
      {"a frame already in the source", [&] { AddSensorFrames(*source, 1777615200, 1, "/d.kss"); }, 0, 52, false},
      {"another station's reception of a frame there",
       [&] { AddSensorFrames(*source, 1777615200, 1, "/e.kss", "south"); }, 0, 52, true},
      {"nothing new once more", [] {}, 0, 52, false},
  };
  for (const Step& step : steps) {
    step.change();
    counted.scanned = 0;
    AddCounts counts;
    ASSERT_TRUE(CopyNewFrames(counted, "a", *target, 1777700000, counts).ok()) << step.what;
    EXPECT_EQ(counts.Added(), step.added) << step.what;
    EXPECT_EQ(counts.already, step.already) << step.what;
    // The fingerprint reads the frames without a receive time (they come
    // first) and stops at the first with one.
    EXPECT_EQ(counted.scanned > 2, step.read) << step.what << ": " << counted.scanned << " frames read";
  }
  // Under another name the target keeps no fingerprint: the source is read
  // whole, and nothing in it is new.
  AddCounts other;
  ASSERT_TRUE(CopyNewFrames(counted, "another", *target, 1777700000, other).ok());
  EXPECT_EQ(other.Added(), 0);
  EXPECT_EQ(other.already, 52);
  source.reset();
  target.reset();
  std::filesystem::remove_all(dir);
}

// Two stations that heard the same frames, each copying its own archive
// into a shared one: one frame each, with both stations' receptions.
TEST(CopyNewFrames, StationsCopyingTheirOwnArchivesMakeOneFrameWithEachReception) {
  const std::filesystem::path dir = test::MakeTempFolder("kestavon-copy-stations-");
  std::unique_ptr<ArchiveStore> north, south, shared;
  ASSERT_TRUE(OpenArchive((dir / "north.sqlite").string(), OpenMode::Adding, north).ok());
  ASSERT_TRUE(OpenArchive((dir / "south.sqlite").string(), OpenMode::Adding, south).ok());
  ASSERT_TRUE(OpenArchive((dir / "shared.sqlite").string(), OpenMode::Adding, shared).ok());
  AddSensorFrames(*north, 1777615200, 40, "/north.kss", "north");
  // The same frames as the south station's clock wrote their times.
  AddSensorFrames(*south, 1777615200, 40, "/south.kss", "south", "south ");
  AddCounts counts;
  ASSERT_TRUE(CopyNewFrames(*north, "north", *shared, 1777700000, counts).ok());
  EXPECT_EQ(counts.Added(), 40);
  ASSERT_TRUE(CopyNewFrames(*south, "south", *shared, 1777700000, counts).ok());
  EXPECT_EQ(counts.Added(), 0);
  EXPECT_EQ(counts.already, 40);
  long long further = 0;
  ASSERT_TRUE(shared->FurtherReceptions(further).ok());
  EXPECT_EQ(further, 40);
  long long frames = 0;
  ASSERT_TRUE(shared->Scan({}, [&](const StoredFrame& frame) {
    ++frames;
    EXPECT_EQ(frame.stations.size(), 2u);
    return true;
  }).ok());
  EXPECT_EQ(frames, 40);
  north.reset();
  south.reset();
  shared.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestavon::archive

namespace kestavon::archive {
namespace {

// A store whose scans fail after `failAfter` frames.
class FailingStore final : public test::WrappedStore {
 public:
  FailingStore(ArchiveStore& inner, long long failAfter) : WrappedStore(inner), failAfter_(failAfter) {}
  Status Scan(const FrameRange& range, const std::function<bool(const StoredFrame&)>& visit) override {
    long long handed = 0;
    bool failed = false;
    Status status = WrappedStore::Scan(range, [&](const StoredFrame& frame) {
      if (handed++ == failAfter_) {
        failed = true;
        return false;
      }
      return visit(frame);
    });
    return failed ? Status::Failed("the disk went away") : status;
  }

 private:
  long long failAfter_;
};

TEST(FrameReadAhead, HandsEveryFrameInOrderStopsWhenAskedAndPassesAFailureOnAfterTheFramesBeforeIt) {
  const std::filesystem::path dir = test::MakeTempFolder("kestavon-read-ahead-");
  std::unique_ptr<ArchiveStore> store;
  ASSERT_TRUE(OpenArchive((dir / "a.sqlite").string(), OpenMode::Adding, store).ok());
  constexpr int kFrames = 5000;  // chunks of 2048: two whole ones and a part
  AddSensorFrames(*store, 1777615200, kFrames, "/a.kss");
  struct Case {
    const char* what;
    long long failAfter;  // -1: never
    long long takeUpTo;   // the taker says stop after this many; -1: never
    long long taken;
    bool ok;
  };
  const Case cases[] = {
      {"everything", -1, -1, kFrames, true},
      {"stopped by the taker at a chunk's end", -1, 2048, 2048, true},
      {"stopped by the taker early", -1, 3, 3, true},
      {"a failure at a chunk's end", 4096, -1, 4096, false},
      {"a failure at once", 0, -1, 0, false},
      {"a failure in the middle", 2500, -1, 2500, false},
  };
  for (const Case& c : cases) {
    FailingStore source(*store, c.failAfter < 0 ? kFrames + 1 : c.failAfter);
    long long taken = 0;
    bool inOrder = true;
    Status status;
    {
      FrameReadAhead frames(source, {});
      status = frames.Each([&](const StoredFrame& frame) {
        inOrder = inOrder && frame.rxUtc == 1777615200 + taken && frame.values.size() == 11 && frame.values[10] == 11 &&
                  frame.source == "/a.kss" && frame.station == std::optional<std::string_view>("north");
        ++taken;
        return c.takeUpTo < 0 || taken < c.takeUpTo;
      });
    }
    EXPECT_EQ(taken, c.taken) << c.what;
    EXPECT_TRUE(inOrder) << c.what;
    EXPECT_EQ(status.ok(), c.ok) << c.what << ": " << status.error;
    if (!c.ok) {
      EXPECT_EQ(status.error, "the disk went away") << c.what;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestavon::archive
