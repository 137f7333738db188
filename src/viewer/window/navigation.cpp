/*
 * Derives the record scroll bar's range for a channel, and the texts the fields show for one
 * record, from the telemetry state alone.
 */
#include "viewer/window/navigation.h"

#include <cstdint>

#include "decode/channel_table.h"

namespace kestavon {

std::optional<ScrollRange> RangeOfChannel(const TelemetryState& state, int channel) {
  // A sensor channel uses the sensor count both as the maximum and, written in decimal, as the
  // count text.
  if (IsSensorChannel(channel)) return ScrollRange{state.SensorCount, std::to_string(state.SensorCount)};
  if (IsPowerChannel(channel)) return ScrollRange{state.PowerCountValue(), state.PowerCountText()};
  return std::nullopt;
}

std::string PositionText(int position, const std::string& countText) {
  return "#" + std::to_string(position) + " / " + countText;
}

ShownRecord RecordAt(const TelemetryState& state, const RegionalForms& forms, int n) {
  // The index is narrowed to 16 bits before it is used as a record number; the times always come
  // from the power list, whichever channel is selected.
  const auto record = static_cast<int16_t>(n);
  ShownRecord shown;
  for (int i = 0; i < kChannelCount; ++i) {
    shown.values[static_cast<size_t>(i)] = forms.ValueText(ChannelValue(state, i, record));
  }
  const TlmRecord& power = state.PowerRecs.at(record);
  shown.rxTime = power.RxTime;
  shown.obcTime = power.ObcTime;
  return shown;
}

}  // namespace kestavon
