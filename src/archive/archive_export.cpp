#include "archive/archive_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <sstream>

#include "archive/archive_time.h"
#include "archive/json_text.h"
#include "archive/record_csv.h"
#include "axis/time_text.h"
#include "capture/kiss_bytes.h"
#include "capture/satnogs_line.h"
#include "decode/channel_table.h"
#include "decode/regional_forms.h"
#include "reports/jsonl_export.h"

namespace kestavon::archive {
namespace {

// What the output buffer collects before it goes to `write`.
constexpr size_t kChunk = 256 * 1024;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool SameCaption(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The channel values of a record in the slots of a TlmRecord.
std::array<double, kChannelCount> Slots(const StoredFrame& frame) {
  std::array<double, kChannelCount> slots{};
  for (size_t i = 0; i < frame.values.size() && i < slots.size(); ++i) slots[i] = frame.values[i];
  return slots;
}

class JsonlRows {
 public:
  void Append(std::string& out, const StoredFrame& frame, const ChosenChannels& chosen) {
    const bool sensor = frame.kind == FrameKind::Sensor;
    TlmRecord record;
    record.RxTime = frame.rxText;
    // The on-board time as `kestavon --jsonl` writes it in the C locale: a
    // sensor record without a valid clock has none, a power record before
    // any clock the time of day of an unset clock.
    if (frame.obcSeconds) {
      record.ObcTime = iso_.GeneralDateText(DateTimeOf(*frame.obcSeconds));
    } else if (!sensor) {
      record.ObcTime = iso_.GeneralDateText(std::nullopt);
    }
    record.Values = Slots(frame);
    const int first = sensor ? 0 : 11;
    for (int slot = 0; slot < kChannelCount; ++slot) {
      const int channel = slot + first;
      if (channel >= kChannelCount || !chosen[static_cast<size_t>(channel)]) record.Values[static_cast<size_t>(slot)] = 0;
    }
    line_.str({});
    WriteRecordLine(sensor ? RecordListKind::Sensor : RecordListKind::Power, sensor ? ++sensor_ : ++power_, record,
                    line_);
    std::string text = line_.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '}')) text.pop_back();
    out += text;
    out += ",\"rx_utc\":";
    if (frame.rxUtc) {
      out += '"' + IsoUtc(*frame.rxUtc) + '"';
    } else {
      out += "null";
    }
    out += ",\"station\":";
    if (frame.station) {
      AppendJsonString(out, *frame.station);
    } else {
      out += "null";
    }
    out += "}\n";
  }

 private:
  RegionalForms iso_;
  std::ostringstream line_;
  int sensor_ = 0;
  int power_ = 0;
};

void AppendKissFrame(std::string& out, std::span<const uint8_t> frame) {
  out += static_cast<char>(kiss::kFend);
  for (uint8_t byte : frame) {
    if (byte == kiss::kFend) {
      out += static_cast<char>(kiss::kFesc);
      out += static_cast<char>(kiss::kTfend);
    } else if (byte == kiss::kFesc) {
      out += static_cast<char>(kiss::kFesc);
      out += static_cast<char>(kiss::kTfesc);
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += static_cast<char>(kiss::kFend);
}

void AppendKiss(std::string& out, const StoredFrame& frame) {
  if (!frame.rxText.empty()) {
    std::array<uint8_t, 1 + kiss::kRxStampLength> stamp{};
    stamp[0] = kiss::kTimestampCommand;
    for (size_t i = 0; i < kiss::kRxStampLength && i < frame.rxText.size(); ++i) {
      stamp[i + 1] = static_cast<uint8_t>(frame.rxText[i]);
    }
    AppendKissFrame(out, stamp);
  }
  // A frame from a server log carries the command byte the buffer held; a 9
  // there would read back as a timestamp. The decoder never reads that byte,
  // so 0 stands in for it.
  if (!frame.bytes.empty() && frame.bytes[0] == kiss::kTimestampCommand) {
    std::vector<uint8_t> data(frame.bytes.begin(), frame.bytes.end());
    data[0] = 0;
    AppendKissFrame(out, data);
  } else {
    AppendKissFrame(out, frame.bytes);
  }
}

}  // namespace

std::optional<std::vector<int>> ParseChannelList(std::string_view text, std::string& error) {
  std::vector<int> channels;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = Trimmed(text.substr(0, comma));
    int channel = -1;
    const auto [end, failed] = std::from_chars(item.data(), item.data() + item.size(), channel);
    if (item.empty() || failed != std::errc() || end != item.data() + item.size()) {
      channel = -1;
      for (int c = 0; c < kChannelCount; ++c) {
        if (SameCaption(Trimmed(Channel(c).caption), item)) channel = c;
      }
    }
    if (!IsValidChannel(channel)) {
      error = "no channel \"" + std::string(item) + "\" (0 to 23 or a caption)";
      return std::nullopt;
    }
    channels.push_back(channel);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return channels;
}

Status ExportFrames(ArchiveStore& store, const ExportRequest& request,
                    const std::function<bool(std::string_view)>& write, long long& records,
                    long long* leftOut) {
  records = 0;
  if (leftOut) *leftOut = 0;
  const ChosenChannels chosen = ChooseChannels(request.channels);
  std::string out;
  out.reserve(kChunk + 4096);
  bool writing = true;
  long long buffered = 0;  // records in `out`, each whole
  const auto drain = [&](bool always) {
    if (writing && (always || out.size() >= kChunk)) {
      writing = write(out);
      if (writing) records += buffered;
      buffered = 0;
      out.clear();
    }
    return writing;
  };
  if (request.format == ExportFormat::Csv) out += RecordCsvHeader(chosen, request.stations);
  JsonlRows jsonl;
  PassCounter passes(request.gapSeconds);
  // A pass is numbered over the whole archive, so its frames are found by
  // reading from the start.
  const FrameRange scanned = request.pass ? FrameRange{} : request.range;
  bool passFound = false;
  Status status = store.Scan(scanned, [&](const StoredFrame& frame) {
    if (request.pass) {
      const int pass = passes.Next(frame.rxUtc);
      passFound = passFound || pass == *request.pass;
      if (pass != *request.pass) return pass < *request.pass || pass == 0;
      if (request.range.from && *frame.rxUtc < *request.range.from) return true;
      if (request.range.to && *frame.rxUtc > *request.range.to) return false;
    }
    const bool record = frame.kind != FrameKind::Beacon;
    switch (request.format) {
      case ExportFormat::Kiss: AppendKiss(out, frame); break;
      case ExportFormat::Satnogs:
        // The line's frame starts after the KISS command byte.
        if (!frame.rxUtc || frame.bytes.size() < 2) {
          if (leftOut) ++*leftOut;
          return true;
        }
        AppendSatnogsLine(out, axis::TimeText(*frame.rxUtc), frame.bytes.subspan(1));
        break;
      case ExportFormat::Csv:
        if (!record || !ListHasChosen(frame.kind, chosen)) return true;
        AppendRecordCsvRow(out,
                           {frame.rxUtc, frame.kind, frame.obcSeconds, frame.values,
                            request.stations ? std::optional(frame.stations) : std::nullopt},
                           chosen);
        break;
      case ExportFormat::Jsonl:
        if (!record || !ListHasChosen(frame.kind, chosen)) return true;
        jsonl.Append(out, frame, chosen);
        break;
    }
    ++buffered;
    return drain(false);
  });
  // A pass the archive does not hold is a wrong request, not an empty
  // export: nothing is written, so an earlier export of that name stays.
  if (status.ok() && request.pass && !passFound) {
    return Status::Failed("the archive holds no pass " + std::to_string(*request.pass));
  }
  drain(true);
  return status;
}

}  // namespace kestavon::archive
