// A block's span read alone is the span of the block read whole, in the
// same order, with the same blocks left out, from the file and from the
// interface's own answer over any engine.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <tuple>
#include <vector>

#include "archive/archive_blocks.h"
#include "archive/archive_recorder.h"
#include "archive_open/open_archive.h"
#include "decode/frame_decoder.h"
#include "decode/regional_forms.h"
#include "decode/telemetry_state.h"
#include "capture/capture_batch.h"
#include "generator/capture_writers.h"
#include "support/temp_folder.h"
#include "support/wrapped_store.h"

namespace kestavon::archive {
namespace {

using Spans = std::vector<std::tuple<int, int64_t, int64_t, int64_t, int64_t>>;

Spans FromBlocks(ArchiveStore& store, int level, std::optional<FrameKind> kind) {
  Spans spans;
  EXPECT_TRUE(store.ScanBlocks(level, {}, kind, [&](const Block& b) {
    spans.emplace_back(static_cast<int>(b.kind), b.index, b.count, b.firstTime, b.lastTime);
    return true;
  }).ok());
  return spans;
}

Spans Alone(ArchiveStore& store, int level, std::optional<FrameKind> kind) {
  Spans spans;
  EXPECT_TRUE(store.ScanBlockSpans(level, {}, kind, [&](const BlockSpan& b) {
    spans.emplace_back(static_cast<int>(b.kind), b.index, b.count, b.firstTime, b.lastTime);
    return true;
  }).ok());
  return spans;
}

TEST(BlockSpans, AreTheSpansOfTheBlocksReadWholeAndLeaveOutTheSameDamagedOnes) {
  const std::filesystem::path dir = test::MakeTempFolder("kestavon-spans-");
  const std::string path = (dir / "a.sqlite").string();
  {
    std::ostringstream capture;
    gen::CaptureOptions options;
    options.mission = true;
    options.frames = 6000;
    gen::WriteKissCapture(capture, options);
    std::filesystem::path file = dir / "m.kss";
    std::ofstream(file, std::ios::binary) << capture.str();
    std::unique_ptr<ArchiveStore> store;
    ASSERT_TRUE(OpenArchive(path, OpenMode::Adding, store).ok());
    TelemetryState state;
    const RegionalForms forms;
    ArchiveRecorder recorder(*store);
    recorder.BeginBatch("north", 1777615200);
    FrameDecoder decoder(state, forms);
    const ListeningTo archiving(decoder, &recorder);
    std::string current;
    BatchSteps steps;
    steps.kindOf = [&](const std::string& f) {
      recorder.BeginSource(f);
      return CaptureKind::Kiss;
    };
    ReadBatch({file.string()}, decoder, current, steps);
    ASSERT_TRUE(recorder.Finish().ok());
  }
  // One block cut short, one whose times run backwards: no block either way.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const auto damage = [&](int level, int offset, const std::function<void(std::vector<uint8_t>&)>& change) {
      sqlite3_stmt* read = nullptr;
      const std::string pick = "SELECT idx, kind, vals FROM blocks WHERE level = " + std::to_string(level) +
                               " ORDER BY idx, kind LIMIT 1 OFFSET " + std::to_string(offset);
      ASSERT_EQ(sqlite3_prepare_v2(db, pick.c_str(), -1, &read, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
      const sqlite3_int64 idx = sqlite3_column_int64(read, 0);
      const int kind = sqlite3_column_int(read, 1);
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(read, 2));
      std::vector<uint8_t> vals(bytes, bytes + sqlite3_column_bytes(read, 2));
      sqlite3_finalize(read);
      change(vals);
      sqlite3_stmt* write = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE blocks SET vals = ?4 WHERE level = ?1 AND idx = ?2 AND kind = ?3", -1,
                                   &write, nullptr),
                SQLITE_OK);
      sqlite3_bind_int(write, 1, level);
      sqlite3_bind_int64(write, 2, idx);
      sqlite3_bind_int(write, 3, kind);
      sqlite3_bind_blob(write, 4, vals.data(), static_cast<int>(vals.size()), SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(write), SQLITE_DONE);
      sqlite3_finalize(write);
    };
    damage(0, 0, [](std::vector<uint8_t>& vals) { vals.resize(30); });
    damage(1, 3, [](std::vector<uint8_t>& vals) {
      std::swap_ranges(vals.begin() + 8, vals.begin() + 16, vals.begin() + 16);  // last before first
    });
    sqlite3_close(db);
  }
  std::unique_ptr<ArchiveStore> store;
  ASSERT_TRUE(OpenArchive(path, OpenMode::Reading, store).ok());
  test::WrappedStore plain(*store);  // the interface's own answer, from whole blocks
  for (int level = 0; level < kBlockLevels; ++level) {
    for (const std::optional<FrameKind> kind : {std::optional<FrameKind>(), std::optional(FrameKind::Power)}) {
      const Spans whole = FromBlocks(*store, level, kind);
      // The six-hour level holds the capture in a block or two of each kind.
      EXPECT_GE(whole.size(), level < 2 ? 4u : 1u);
      EXPECT_EQ(Alone(*store, level, kind), whole) << level;
      EXPECT_EQ(Alone(plain, level, kind), whole) << level;
    }
  }
  store.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestavon::archive
