// The records of this session a plot shows, as a CSV file in the archive
// export's form (archive/record_csv.h), so that a spreadsheet or a script
// reads a plot's records the same way whichever source they came from.
#pragma once

#include <string>
#include <vector>

#include "decode/regional_forms.h"
#include "decode/telemetry_state.h"
#include "plot/envelope.h"

namespace kestavon::plot {

// The header naming `channels` (in channel order; all of them when none is
// given), then a row per record with a receive time in `view` (both ends
// included) of the sensor and power lists that hold a chosen channel, in
// order of receive time (at one time the sensor records first, each list's
// in its order). The records' on-board times are read back from the texts
// the decoder wrote in `forms`; a text that does not read back to itself
// leaves the time empty rather than wrong.
std::string VisibleRecordsCsv(const TelemetryState& state, const RegionalForms& forms, const std::vector<int>& channels,
                              TimeRange view);

// The instant of a general date text written in `forms` (seconds since 1970,
// no zone); none for the text of an unset clock or any text that `forms`
// would not write for that instant.
std::optional<int64_t> ObcInstant(std::string_view text, const RegionalForms& forms);

}  // namespace kestavon::plot
