#include "reports/jsonl_export.h"

#include <nlohmann/json.hpp>

#include "decode/windows1252.h"

namespace kestavon {
namespace {

void WriteRecords(const RecordList& list, int count, RecordListKind kind, std::ostream& out) {
  for (int n = 1; n <= count; ++n) WriteRecordLine(kind, n, list.at(n), out);
}

}  // namespace

void WriteRecordLine(RecordListKind list, int index, const TlmRecord& record, std::ostream& out) {
  nlohmann::ordered_json line;
  line["list"] = list == RecordListKind::Sensor ? "sensor" : "power";
  line["index"] = index;
  line["rx_time"] = Windows1252ToUtf8(record.RxTime);
  line["obc_time"] = Windows1252ToUtf8(record.ObcTime);
  line["values"] = record.Values;
  out << line.dump() << '\n';
}

void WriteBeaconLine(std::string_view beaconText, std::string_view rxTime, std::ostream& out) {
  nlohmann::ordered_json line;
  line["beacon"] = Windows1252ToUtf8(beaconText);
  line["rx_time"] = Windows1252ToUtf8(rxTime);
  out << line.dump() << '\n';
}

void WriteJsonLines(const TelemetryState& state, std::ostream& out) {
  WriteRecords(state.SensorRecs, state.SensorCount, RecordListKind::Sensor, out);
  WriteRecords(state.PowerRecs, state.PowerCountValue(), RecordListKind::Power, out);
  nlohmann::ordered_json summary;
  summary["sensor_count"] = state.SensorCount;
  summary["power_count"] = state.PowerCountValue();
  summary["beacon"] = Windows1252ToUtf8(state.BeaconText);
  out << summary.dump() << '\n';
}

}  // namespace kestavon
