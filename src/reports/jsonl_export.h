// The decoded telemetry as JSON Lines: one object per sensor record, then per
// power record, then a summary line. Texts are converted from Windows-1252 to
// UTF-8; numbers are written so that they read back to the same double.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <string_view>

#include "capture/file_summary.h"
#include "decode/channel_table.h"
#include "decode/telemetry_state.h"
#include "limits/limits_evaluation.h"

namespace kestavon {

//   {"list":"sensor","index":1,"rx_time":"…","obc_time":"…","values":[v0,…,v23]}
//   … ("list":"power" for the power records)
//   {"sensor_count":N,"power_count":M,"beacon":"…","files":[…]}
// with one entry in "files" per file the batch reached, in reading order:
//   {"path":"…","reader":"kiss"|"log"|"tnc","read":true|false,
//    "error":"…" (only when read is false),
//    "frames":{"timestamp":n,"beacon":n,"sensor":n,"power":n,"other":n},
//    "not_stored":{"sensor":n,"power":n},"unset_clock":n}
// and, when limits are given, "limits":[…] after "files" (limits_json.h).
// Paths are file system bytes; bytes that are not UTF-8 become U+FFFD.
void WriteJsonLines(const TelemetryState& state, const std::vector<FileSummary>& files, std::ostream& out);

// The same in steps, for a run that writes while it still reads: record
// lines that nothing can come before any more are written early, the rest
// and the summary at the end. The bytes are those of WriteJsonLines.
class JsonLinesWriter {
 public:
  explicit JsonLinesWriter(std::ostream& out);
  ~JsonLinesWriter();
  JsonLinesWriter(const JsonLinesWriter&) = delete;
  JsonLinesWriter& operator=(const JsonLinesWriter&) = delete;

  // Writes up to maxLines more lines of records already stored in `state`
  // that are final in place: sensor lines, and power lines once the sensor
  // list is full. `state` is the one that Finish is given, later.
  void WriteFinalLines(const TelemetryState& state, int maxLines);
  // Every line not yet written, then the summary line.
  void Finish(const TelemetryState& state, const std::vector<FileSummary>& files,
              const LimitsEvaluation* limits = nullptr);

 private:
  struct Numbers;  // the number texts of the whole export
  std::ostream& out_;
  std::unique_ptr<Numbers> numbers_;
  int sensorWritten_ = 0;
  int powerWritten_ = 0;
};

// The summary line of the above, on its own: a live run writes its record
// lines as they come and this one at the end: with "limits" when limits
// were evaluated, and "jsonl_dropped", the number of lines it dropped because
// their reader fell behind.
void WriteSummaryLine(const TelemetryState& state, const std::vector<FileSummary>& files, std::ostream& out,
                      const LimitsEvaluation* limits = nullptr,
                      std::optional<long long> jsonlDropped = std::nullopt);

// One record line of the above, for record `index` of `list`.
void WriteRecordLine(RecordListKind list, int index, const TlmRecord& record, std::ostream& out);
// {"beacon":"…","rx_time":"…"}: a live session's line for a new beacon text.
void WriteBeaconLine(std::string_view beaconText, std::string_view rxTime, std::ostream& out);

}  // namespace kestavon
