// An archive in a folder of the test's own, and captures added to it through
// the real readers, as `kestavon archive add` adds them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_recorder.h"
#include "archive/sqlite/sqlite_archive_store.h"
#include "capture/kiss_reader.h"
#include "capture/server_log_reader.h"
#include "decode/frame_decoder.h"
#include "support/frames.h"
#include "support/temp_folder.h"

namespace kestavon::test {

// A frame read back, with copies of what the store's view points to.
struct ArchiveRow {
  std::string rxText;
  std::optional<int64_t> rxUtc;
  Bytes bytes;
  archive::FrameKind kind;
  std::optional<int64_t> obc;
  std::vector<double> values;
  std::string beacon;
  std::string source;
  std::optional<std::string> station;
};

class ArchiveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempFolder("kestavon-archive-");
    path = (folder / "archive.sqlite").string();
  }
  void TearDown() override {
    store.reset();
    std::filesystem::remove_all(folder);
  }

  void OpenForAdding() {
    const archive::Status status = archive::SqliteArchiveStore::Open(path, archive::OpenMode::Adding, store);
    ASSERT_TRUE(status.ok()) << status.error;
  }

  // Reads `capture` (KISS bytes, or server log text when `log`) as one file
  // of a batch into `state`, adding its data frames.
  archive::AddCounts Add(const Bytes& capture, const std::string& source, TelemetryState& state,
                         bool log = false, const std::string& station = "") {
    if (!store) OpenForAdding();
    archive::ArchiveRecorder recorder(*store);
    recorder.BeginBatch(station, 1000);
    recorder.BeginSource(source);
    FrameDecoder ctx(state, forms);
    const ListeningTo listening(ctx, &recorder);
    if (log) {
      ReadServerLogText(std::string_view(reinterpret_cast<const char*>(capture.data()), capture.size()), ctx);
    } else {
      KissStreamReader reader(ctx);
      reader.Feed(capture);
      reader.Finish();
    }
    const archive::Status status = recorder.Finish();
    EXPECT_TRUE(status.ok()) << status.error;
    return recorder.Counts();
  }
  archive::AddCounts Add(const Bytes& capture, const std::string& source = "a.kss") {
    TelemetryState state;
    return Add(capture, source, state);
  }

  std::vector<ArchiveRow> Rows(const archive::FrameRange& range = {}) {
    std::vector<ArchiveRow> rows;
    const archive::Status status = store->Scan(range, [&](const archive::StoredFrame& frame) {
      rows.push_back({std::string(frame.rxText), frame.rxUtc, Bytes(frame.bytes.begin(), frame.bytes.end()),
                      frame.kind, frame.obcSeconds, std::vector<double>(frame.values.begin(), frame.values.end()),
                      std::string(frame.beaconUtf8), std::string(frame.source),
                      frame.station ? std::optional<std::string>(std::string(*frame.station)) : std::nullopt});
      return true;
    });
    EXPECT_TRUE(status.ok()) << status.error;
    return rows;
  }

  std::filesystem::path folder;
  std::string path;
  std::unique_ptr<archive::SqliteArchiveStore> store;
  RegionalForms forms;
};

// "2026-05-01 06:MM:SS" for the n-th second after 06:00:00.
inline std::string Stamp(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-05-01 %02d:%02d:%02d", 6 + n / 3600, n / 60 % 60, n % 60);
  return text;
}

}  // namespace kestavon::test
