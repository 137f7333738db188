#include "reports/jsonl_export.h"

#include <nlohmann/json.hpp>

#include "decode/windows1252.h"

namespace kestavon {
namespace {

void WriteRecords(const RecordList& list, int count, const char* name, std::ostream& out) {
  for (int n = 1; n <= count; ++n) {
    const TlmRecord& record = list.at(n);
    nlohmann::ordered_json line;
    line["list"] = name;
    line["index"] = n;
    line["rx_time"] = Windows1252ToUtf8(record.RxTime);
    line["obc_time"] = Windows1252ToUtf8(record.ObcTime);
    line["values"] = record.Values;
    out << line.dump() << '\n';
  }
}

}  // namespace

void WriteJsonLines(const TelemetryState& state, std::ostream& out) {
  WriteRecords(state.SensorRecs, state.SensorCount, "sensor", out);
  WriteRecords(state.PowerRecs, state.PowerCountValue(), "power", out);
  nlohmann::ordered_json summary;
  summary["sensor_count"] = state.SensorCount;
  summary["power_count"] = state.PowerCountValue();
  summary["beacon"] = Windows1252ToUtf8(state.BeaconText);
  out << summary.dump() << '\n';
}

}  // namespace kestavon
