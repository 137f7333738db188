// The records' CSV form, one writer for the archive's export and for the
// Plots window's export of a session: what a spreadsheet or pandas reads with
// no options. Comma-separated UTF-8, one header row
//   rx_utc,list,obc_time,<caption> (<unit>)…
// naming each chosen channel (in channel order) with its unit, then one row
// per record: the receive time in ISO 8601 UTC, the list ("sensor" or
// "power"), the on-board time in ISO 8601 (no zone: the clock carries none),
// and the values with '.' decimals; a record leaves the other list's
// channels empty, and a time it lacks is left empty. Lines end in "\n".
// The archive's export can add a last column, stations: the stations that
// received the record's frame, sorted, joined by ";" (quoted as RFC 4180
// quotes a field when a name holds a comma, a quote or a line end).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_store.h"
#include "decode/channel_table.h"

namespace kestavon::archive {

// A flag per channel: written or not.
using ChosenChannels = std::array<bool, kChannelCount>;

// The channels given (0..23), or all of them when none is given.
ChosenChannels ChooseChannels(const std::vector<int>& channels);
// True when a record of this kind's list has a value in a chosen channel:
// only those records are written.
bool ListHasChosen(FrameKind kind, const ChosenChannels& chosen);

// A record as the form needs it.
struct CsvRecord {
  std::optional<int64_t> rxUtc;
  FrameKind kind = FrameKind::Sensor;  // Sensor or Power
  std::optional<int64_t> obcSeconds;
  std::span<const double> values;  // in its list's order: 11 (sensor) or 13 (power)
  std::optional<std::span<const std::string_view>> stations;  // the stations column, when written
};

std::string RecordCsvHeader(const ChosenChannels& chosen, bool withStations = false);
void AppendRecordCsvRow(std::string& out, const CsvRecord& record, const ChosenChannels& chosen);

}  // namespace kestavon::archive
