// The telemetry fields of a frame in FrameBuf, read as the decoder reads
// them, for whoever needs a frame's values without storing a record (the
// mission archive keeps every frame, also those a full list cannot take).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "channel_table.h"
#include "date_time.h"
#include "telemetry_state.h"

namespace kestavon {

inline constexpr int kSensorValueCount = 11;  // slots 0..10 of a sensor record
inline constexpr int kPowerValueCount = 13;   // slots 0..12 of a power record

// The on-board clock of a sensor frame (bytes 18..23), or nothing when the
// bytes are no valid calendar date and time of day.
std::optional<DateTime> SensorFrameClock(const std::array<uint8_t, kFrameBufSize + 1>& frameBuf);

// The calibrated values of `list`'s channels into slots[slot]; `slots` has
// room for kChannelCount values. Bit for bit what the decoder stores.
void FrameChannelValues(const std::array<uint8_t, kFrameBufSize + 1>& frameBuf, RecordListKind list,
                        std::span<double, kChannelCount> slots);

}  // namespace kestavon
