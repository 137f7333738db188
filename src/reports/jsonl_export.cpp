#include "reports/jsonl_export.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "decode/windows1252.h"
#include "reports/limits_json.h"

namespace kestavon {
namespace {

using Json = nlohmann::ordered_json;

// The record lines are the bulk of a large export. They are put together
// here rather than through one json object per line, whose allocations cost
// several times the formatting itself; numbers and texts still go through
// the library's own formatting, so the bytes are exactly those of dump().

// Room for any number's text: the library writes at most 25 characters.
constexpr size_t kNumberRoom = 64;

// Writes the value's text at `to` (kNumberRoom bytes of room) and returns
// its end.
char* WriteNumber(char* to, double value) {
  if (!std::isfinite(value)) return std::copy_n("null", 4, to);
  // Channels of the other list are zero in every record: about half of all
  // values, written as the library writes them.
  if (value == 0 && !std::signbit(value)) return std::copy_n("0.0", 3, to);
  return nlohmann::detail::to_chars(to, to + kNumberRoom, value);
}

// Telemetry repeats itself: a channel's values come from 16-bit readings that
// change slowly, so a long export holds a few thousand distinct numbers many
// times over. The text of each number written is kept in a small table keyed
// by its bits, and the shortest-digits conversion runs about once per
// distinct value.
class NumberTexts {
 public:
  // As WriteNumber.
  char* Write(char* to, double value) {
    // The table is made with the first number: an export without records
    // (an empty capture) does not pay for it.
    if (entries_.empty()) entries_.resize(kEntries);
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    Entry& entry = entries_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kIndexBits)];
    if (entry.length != 0 && entry.bits == bits) {
      // The whole entry, a fixed size the compiler copies in two moves; the
      // bytes past the text are overwritten by what follows.
      std::copy_n(entry.text.data(), entry.text.size(), to);
      return to + entry.length;
    }
    char* const end = WriteNumber(to, value);
    const auto length = static_cast<size_t>(end - to);
    if (length <= entry.text.size()) {
      entry.bits = bits;
      entry.length = static_cast<uint8_t>(length);
      std::copy_n(to, length, entry.text.data());
    }
    return end;
  }

 private:
  static constexpr int kIndexBits = 12;
  static constexpr size_t kEntries = size_t{1} << kIndexBits;
  struct Entry {
    uint64_t bits = 0;
    uint8_t length = 0;  // 0: empty
    std::array<char, 31> text{};
  };
  std::vector<Entry> entries_;
};

// A Windows-1252 text as a JSON string. Receive and on-board times are
// plain ASCII, which JSON takes unchanged; anything else is converted and
// escaped by the library.
void AppendText(std::string& line, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  });
  if (plain) {
    line += '"';
    line += text;
    line += '"';
  } else {
    line += Json(Windows1252ToUtf8(text)).dump();
  }
}

// `writeNumber(to, value)` writes each value, as WriteNumber does.
template <class WriteValue>
void AppendRecordLine(std::string& line, RecordListKind list, int index, const TlmRecord& record,
                      WriteValue&& writeNumber) {
  line += "{\"list\":\"";
  line += list == RecordListKind::Sensor ? "sensor" : "power";
  line += "\",\"index\":";
  line += std::to_string(index);
  line += ",\"rx_time\":";
  AppendText(line, record.RxTime);
  line += ",\"obc_time\":";
  AppendText(line, record.ObcTime);
  line += ",\"values\":[";
  // The values are put together in one buffer and appended at once.
  std::array<char, kChannelCount * (kNumberRoom + 1)> values;
  char* end = values.data();
  for (size_t i = 0; i < record.Values.size(); ++i) {
    if (i > 0) *end++ = ',';
    end = writeNumber(end, record.Values[i]);
  }
  line.append(values.data(), static_cast<size_t>(end - values.data()));
  line += "]}\n";
}

// Lines of records first..last of a list.
void WriteRecords(const RecordList& list, int first, int last, RecordListKind kind, NumberTexts& numbers,
                  std::ostream& out) {
  std::string line;
  for (int n = first; n <= last; ++n) {
    line.clear();
    AppendRecordLine(line, kind, n, list.at(n), [&numbers](char* to, double value) { return numbers.Write(to, value); });
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

Json FileEntry(const FileSummary& file) {
  Json entry;
  entry["path"] = file.path;
  entry["reader"] = ReaderName(file.kind);
  entry["read"] = file.read;
  if (!file.read) entry["error"] = ErrorText(file);
  entry["frames"] = {{"timestamp", file.frames.timestamp}, {"beacon", file.frames.beacon},
                     {"sensor", file.frames.sensor},       {"power", file.frames.power},
                     {"other", file.frames.other}};
  entry["not_stored"] = {{"sensor", file.notStoredSensor}, {"power", file.notStoredPower}};
  entry["unset_clock"] = file.unsetClock;
  if (file.cutFrames > 0) entry["cut"] = file.cutFrames;
  return entry;
}

}  // namespace

void WriteRecordLine(RecordListKind list, int index, const TlmRecord& record, std::ostream& out) {
  std::string line;
  AppendRecordLine(line, list, index, record, WriteNumber);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void WriteBeaconLine(std::string_view beaconText, std::string_view rxTime, std::ostream& out) {
  Json line;
  line["beacon"] = Windows1252ToUtf8(beaconText);
  line["rx_time"] = Windows1252ToUtf8(rxTime);
  out << line.dump() << '\n';
}

void WriteJsonLines(const TelemetryState& state, const std::vector<FileSummary>& files, std::ostream& out) {
  JsonLinesWriter writer(out);
  writer.Finish(state, files);
}

struct JsonLinesWriter::Numbers : NumberTexts {};

JsonLinesWriter::JsonLinesWriter(std::ostream& out) : out_(out), numbers_(std::make_unique<Numbers>()) {}

JsonLinesWriter::~JsonLinesWriter() = default;

void JsonLinesWriter::WriteFinalLines(const TelemetryState& state, int maxLines) {
  // Sensor lines come first: a power line is final only when no sensor
  // record can be added before it, that is once the sensor list is full.
  const int sensorEnd = std::min(state.SensorCount, sensorWritten_ + maxLines);
  WriteRecords(state.SensorRecs, sensorWritten_ + 1, sensorEnd, RecordListKind::Sensor, *numbers_, out_);
  maxLines -= sensorEnd - sensorWritten_;
  sensorWritten_ = sensorEnd;
  if (state.SensorCount < kRecordCapacity) return;
  const int powerEnd = std::min(state.PowerCountValue(), powerWritten_ + maxLines);
  WriteRecords(state.PowerRecs, powerWritten_ + 1, powerEnd, RecordListKind::Power, *numbers_, out_);
  powerWritten_ = powerEnd;
}

void JsonLinesWriter::Finish(const TelemetryState& state, const std::vector<FileSummary>& files,
                             const LimitsEvaluation* limits) {
  WriteRecords(state.SensorRecs, sensorWritten_ + 1, state.SensorCount, RecordListKind::Sensor, *numbers_, out_);
  sensorWritten_ = state.SensorCount;
  WriteRecords(state.PowerRecs, powerWritten_ + 1, state.PowerCountValue(), RecordListKind::Power, *numbers_, out_);
  powerWritten_ = state.PowerCountValue();
  WriteSummaryLine(state, files, out_, limits);
}

void WriteSummaryLine(const TelemetryState& state, const std::vector<FileSummary>& files, std::ostream& out,
                      const LimitsEvaluation* limits, std::optional<long long> jsonlDropped) {
  Json summary;
  summary["sensor_count"] = state.SensorCount;
  summary["power_count"] = state.PowerCountValue();
  summary["beacon"] = Windows1252ToUtf8(state.BeaconText);
  summary["files"] = Json::array();
  for (const FileSummary& file : files) summary["files"].push_back(FileEntry(file));
  if (limits != nullptr) summary["limits"] = LimitsSummaryJson(*limits);
  if (jsonlDropped) summary["jsonl_dropped"] = *jsonlDropped;
  out << summary.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace kestavon
