#include "reports/jsonl_export.h"

#include <nlohmann/json.hpp>

#include "decode/windows1252.h"

namespace kestavon {
namespace {

using Json = nlohmann::ordered_json;

void WriteRecords(const RecordList& list, int count, const char* name, std::ostream& out) {
  for (int n = 1; n <= count; ++n) {
    const TlmRecord& record = list.at(n);
    Json line;
    line["list"] = name;
    line["index"] = n;
    line["rx_time"] = Windows1252ToUtf8(record.RxTime);
    line["obc_time"] = Windows1252ToUtf8(record.ObcTime);
    line["values"] = record.Values;
    out << line.dump() << '\n';
  }
}

Json FileEntry(const FileSummary& file) {
  Json entry;
  entry["path"] = file.path;
  entry["reader"] = file.kind == CaptureKind::Kiss ? "kiss" : "log";
  entry["read"] = file.read;
  if (!file.read) entry["error"] = file.error.message();
  entry["frames"] = {{"timestamp", file.frames.timestamp}, {"beacon", file.frames.beacon},
                     {"sensor", file.frames.sensor},       {"power", file.frames.power},
                     {"other", file.frames.other}};
  entry["not_stored"] = {{"sensor", file.notStoredSensor}, {"power", file.notStoredPower}};
  entry["unset_clock"] = file.unsetClock;
  return entry;
}

}  // namespace

void WriteJsonLines(const TelemetryState& state, const std::vector<FileSummary>& files, std::ostream& out) {
  WriteRecords(state.SensorRecs, state.SensorCount, "sensor", out);
  WriteRecords(state.PowerRecs, state.PowerCountValue(), "power", out);
  Json summary;
  summary["sensor_count"] = state.SensorCount;
  summary["power_count"] = state.PowerCountValue();
  summary["beacon"] = Windows1252ToUtf8(state.BeaconText);
  summary["files"] = Json::array();
  for (const FileSummary& file : files) summary["files"].push_back(FileEntry(file));
  out << summary.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace kestavon
