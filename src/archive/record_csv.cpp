/*
 * Builds the CSV header and rows. ChooseChannels turns channel numbers into flags, and
 * ListHasChosen says whether a kind of record has any chosen channel. RecordCsvHeader and
 * AppendRecordCsvRow must get the same flags so that each row has as many columns as the header.
 */
#include "archive/record_csv.h"

#include <charconv>
#include <string_view>

#include "archive/archive_time.h"
#include "decode/frame_fields.h"
#include "decode/windows1252.h"

namespace kestavon::archive {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void AppendNumber(std::string& out, double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  // If to_chars fails, nothing is appended and the cell stays empty.
  out.append(text, error == std::errc() ? end : text);
}

// A field as RFC 4180 writes it: in quotes, each quote doubled, when it
// holds a comma, a quote or a line end; else as it is.
void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

ChosenChannels ChooseChannels(const std::vector<int>& channels) {
  ChosenChannels chosen{};
  // Invalid numbers are skipped, so a list of only invalid channels chooses none, not all.
  if (channels.empty()) chosen.fill(true);
  for (int channel : channels) {
    if (IsValidChannel(channel)) chosen[static_cast<size_t>(channel)] = true;
  }
  return chosen;
}

bool ListHasChosen(FrameKind kind, const ChosenChannels& chosen) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    // A sensor record matches sensor channels. Any other kind, a beacon included, is matched
    // against the channels that are not sensor ones.
    if (chosen[static_cast<size_t>(channel)] && (IsSensorChannel(channel) == (kind == FrameKind::Sensor))) return true;
  }
  return false;
}

std::string RecordCsvHeader(const ChosenChannels& chosen, bool withStations) {
  std::string header = "rx_utc,list,obc_time";
  for (int channel = 0; channel < kChannelCount; ++channel) {
    if (!chosen[static_cast<size_t>(channel)]) continue;
    const ChannelInfo& info = Channel(channel);
    header += ',';
    header += Windows1252ToUtf8(Trimmed(info.caption));
    header += " (" + Windows1252ToUtf8(info.unit) + ")";
  }
  if (withStations) header += ",stations";
  return header + "\n";
}

void AppendRecordCsvRow(std::string& out, const CsvRecord& record, const ChosenChannels& chosen) {
  if (record.rxUtc) {
    AppendTimeText(out, *record.rxUtc, 'T');
    out += 'Z';
  }
  const bool sensor = record.kind == FrameKind::Sensor;
  out += sensor ? ",sensor," : ",power,";
  if (record.obcSeconds) AppendTimeText(out, *record.obcSeconds, 'T');
  // Values are indexed within the record's own list: a power record's channel c reads slot c -
  // kSensorValueCount, so channel 11 reads slot 0 when that count is 11.
  const int first = sensor ? 0 : kSensorValueCount;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    if (!chosen[static_cast<size_t>(channel)]) continue;
    out += ',';
    const size_t slot = static_cast<size_t>(channel - first);
    const bool ours = sensor ? IsSensorChannel(channel) : IsPowerChannel(channel);
    // A channel of the other list gets an empty cell. A slot past the record's values is written
    // as 0.
    if (ours) AppendNumber(out, slot < record.values.size() ? record.values[slot] : 0.0);
  }
  if (record.stations) {
    std::string joined;
    for (const std::string_view station : *record.stations) {
      if (!joined.empty()) joined += ';';
      joined += station;
    }
    out += ',';
    AppendCsvField(out, joined);
  }
  out += '\n';
}

}  // namespace kestavon::archive
