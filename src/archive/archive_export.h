// The archive's frames written out:
//   csv   one row per record, what a spreadsheet reads with no options:
//         rx_utc,list,obc_time,<caption> (<unit>)…  (comma-separated, UTF-8,
//         '.' decimals, ISO 8601 times; a record leaves the other list's
//         channels empty; with `stations`, a last column of the stations
//         that received the frame, record_csv.h)
//   jsonl one record line as `kestavon --jsonl` writes it, plus "rx_utc" and
//         "station"; "index" counts the records of each list in the export
//   kiss  a capture: before each frame a timestamp frame with its receive
//         time (none for frames without one, which come first), then the
//         frame, so that reading it back gives the same records
// Records come in order of receive instant and, within one, of arrival: the
// order a capture read them in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_queries.h"
#include "archive/archive_store.h"

namespace kestavon::archive {

enum class ExportFormat { Csv, Jsonl, Kiss, Satnogs };

struct ExportRequest {
  ExportFormat format = ExportFormat::Csv;
  FrameRange range;
  std::optional<int> pass;  // only this pass
  int64_t gapSeconds = kDefaultPassGapSeconds;
  std::vector<int> channels;  // csv and jsonl: these channels only (0..23); empty for all
  bool stations = false;      // csv: a last column of the stations that received each record
};

// Channel numbers or captions (any case), separated by commas: "0,3,Bat Volt".
// Nothing, with `error` set, for a name that is no channel.
std::optional<std::vector<int>> ParseChannelList(std::string_view text, std::string& error);

// Writes the export through `write`, which returns false when the output
// failed (the export then stops). `records` counts the records (kiss: frames)
// that `write` took, whole; when reading the archive fails part-way, those
// before the failure are still handed on. `leftOut`, when given, counts the
// frames the format has no place for (satnogs: those without a valid
// receive time).
Status ExportFrames(ArchiveStore& store, const ExportRequest& request,
                    const std::function<bool(std::string_view)>& write, long long& records,
                    long long* leftOut = nullptr);

}  // namespace kestavon::archive
