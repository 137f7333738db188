// The 24 telemetry channels: caption, unit, which record list and value slot
// hold them, which frame bytes carry them and how raw counts become units.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "telemetry_state.h"

namespace kestavon {

enum class RecordListKind { Sensor, Power };
enum class ByteOrder { LittleEndian, BigEndian };  // GetInt16LE / GetInt16BE

struct ChannelInfo {
  std::string_view caption;  // shown exactly; "5V Curr " keeps its blank
  std::string_view unit;
  RecordListKind list;
  int slot;          // index into TlmRecord::Values
  int frameByte;     // FrameBuf position of the field's first byte
  ByteOrder order;
  // value = raw * scale1 * scale2 / divisor + offset, evaluated left to right
  // in double precision exactly as the calibration sheet writes it.
  double scale1;
  double scale2;
  double divisor;
  double offset;

  double Convert(int16_t raw) const { return static_cast<double>(raw) * scale1 * scale2 / divisor + offset; }
};

const std::array<ChannelInfo, kChannelCount>& ChannelTable();

// Channel lookup: the list, slot and count that belong to a channel.
inline const ChannelInfo& Channel(int channel) { return ChannelTable().at(static_cast<size_t>(channel)); }
inline bool IsValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }
inline bool IsSensorChannel(int channel) { return channel >= 0 && channel <= 10; }
inline bool IsPowerChannel(int channel) { return channel >= 11 && channel <= 23; }

const RecordList& ListOf(const TelemetryState& state, int channel);
int32_t CountOf(const TelemetryState& state, int channel);
// The channel's value in record n of its list (0 for a position never written).
double ChannelValue(const TelemetryState& state, int channel, int n);

}  // namespace kestavon
