// Rebuilds the channel chart from the records as they stand: one row per
// record of the channel's list, labelled with the time of day of its receive
// time.
#pragma once

#include "decode/telemetry_state.h"
#include "viewer/chart/channel_chart.h"

namespace kestavon {

// Bars (pen width 1) when `barsTicked`, a line (pen width 30) otherwise. For
// a channel outside 0..23 only the style is set. More than 40 rows switch the
// category axis to one label and one tick every n / 40 rows (half to even);
// 40 or fewer switch it to automatic spacing. Each row also gets its record's
// receive time for the chart's receive-time axis.
void DrawChart(ChannelChart& chart, const TelemetryState& state, int channel, bool barsTicked);

// The label of a record: characters 12 to 19 of its receive time (the time of
// day), or the row number when the receive time is empty.
QString RowLabelFor(const TlmRecord& record, int row);

}  // namespace kestavon
