// The arithmetic behind channel selection and the record scroll bar, over
// the telemetry alone: which list a channel's scroll bar runs over, the
// position field's text, and what the fields show for a record. Texts are
// Windows-1252 bytes, as the telemetry holds them.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "decode/regional_forms.h"
#include "decode/telemetry_state.h"

namespace kestavon {

// The record scroll bar's range for the list of a channel: channels 0..10
// run over the sensor list, 11..23 over the power list. `maximum` is the
// list's count (0 while the power list has none yet); `countText` is what the
// position field shows after " / " (empty while the power list has none).
struct ScrollRange {
  int maximum = 0;
  std::string countText;
};
// No range for a channel outside 0..23.
std::optional<ScrollRange> RangeOfChannel(const TelemetryState& state, int channel);

// The position field: "#" position " / " count, e.g. "#7 / 120".
std::string PositionText(int position, const std::string& countText);

// What the fields show for record n: each channel's value in record n of its
// list in the "0.00" form of `forms`, and the receive and on-board times of
// power record n (also while a sensor channel is selected). n is taken as a
// 16-bit record index; a record above its list's count reads as empty.
struct ShownRecord {
  std::array<std::string, kChannelCount> values;
  std::string rxTime;
  std::string obcTime;
};
ShownRecord RecordAt(const TelemetryState& state, const RegionalForms& forms, int n);

}  // namespace kestavon
