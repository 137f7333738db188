// The TLM report: the 24 channels as the window shows them, two to a line, in
// fixed columns. It copies the window's channel grid (captions, value texts,
// units as displayed), not the record lists. Texts are Windows-1252 bytes.
//
// File layout, every line ended by CR LF, 15 lines:
//   "KESTAVON Telemetry Decoder", 54 "=", an empty line, then one line per
//   channel pair (0,1) ... (22,23):
//   caption i (32) value i (10) unit i (10) " |  " caption i+1 (32)
//   value i+1 (10) unit i+1 (8), each field padded on the right, never cut.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/regional_forms.h"
#include "decode/telemetry_state.h"
#include "reports/output_file.h"

namespace kestavon {

// source followed by blanks up to `width` characters; a source already that
// long or longer comes back unchanged.
std::string PadRight(std::string_view source, int16_t width);

// What one channel cell of the window shows.
struct ChannelCell {
  std::string caption;  // the option button's caption
  std::string value;    // the value field's text, "" when cleared
  std::string unit;     // the unit label's caption
};
using ChannelGrid = std::array<ChannelCell, kChannelCount>;

// The grid as the window shows it after a load without a user: captions and
// units of the channel table, values of record n of each channel's list.
ChannelGrid DisplayedGrid(const TelemetryState& state, const RegionalForms& forms, int n);
// The grid right after an open command cleared the value fields.
ChannelGrid ClearedGrid();

// The 15 lines of the report, without line ends.
std::vector<std::string> TlmReportLines(const ChannelGrid& grid);

// Writes the report next to `currentFile` (its extension replaced by ".tlm"),
// unless that would replace one of `inputs` (the batch's files).
OutputResult WriteTlmReport(const std::string& currentFile, const std::vector<std::string>& inputs,
                            const ChannelGrid& grid);

}  // namespace kestavon
