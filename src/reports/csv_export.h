// The CSV file: a header of the 24 channel captions, then one row per record
// index combining record i of the sensor list and record i of the power list.
// Every field is followed by ";", lines end with CR LF, no quoting; values are
// "0.00" texts with the user's decimal mark. Texts are Windows-1252 bytes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "decode/regional_forms.h"
#include "decode/telemetry_state.h"
#include "reports/output_file.h"

namespace kestavon {

using ChannelCaptions = std::array<std::string, kChannelCount>;

// The captions of the channel table, as the window's option buttons show them.
ChannelCaptions TableCaptions();

// Rows 1 to the larger of SensorCount and PowerCount, at most the lists'
// capacity: a row past one list's count reads that list's unwritten record
// position (all 0.00) instead of dropping the other list's records.
int CsvRowCount(const TelemetryState& state);

// Header and rows, without line ends.
std::vector<std::string> CsvLines(const ChannelCaptions& captions, const TelemetryState& state,
                                  const RegionalForms& forms);

// Writes the file next to `currentFile` (its extension replaced by ".csv"),
// unless that would replace one of `inputs` (the batch's files).
OutputResult WriteCsvFile(const std::string& currentFile, const std::vector<std::string>& inputs,
                          const ChannelCaptions& captions,
                          const TelemetryState& state, const RegionalForms& forms);

}  // namespace kestavon
