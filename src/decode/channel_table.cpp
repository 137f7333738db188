/*
 * Defines the fixed table of telemetry channels, 11 in the Sensor list and 13 in the Power list.
 * Each entry gives a name and unit, its record list, its slot in a record's Values, the frame byte
 * it is read from, the byte order and four calibration constants. For example, "Abacus Curr" turns
 * a raw 8192 into ((8192 * 2500) * 1) / 16384 + 0 = 1250 mA. The accessors choose between
 * SensorRecs and PowerRecs by the entry's list kind, so a channel number alone locates a value.
 */
#include "channel_table.h"

#include <algorithm>

namespace kestavon {
namespace {

using enum RecordListKind;
using enum ByteOrder;

// scale1, scale2, divisor, offset reproduce each calibration formula step by
// step: "raw * 2500 / 16384" is ((raw * 2500) * 1) / 16384 + 0, and
// "raw * -2.7153 + 2146.46466" is ((raw * -2.7153) * 1) / 1 + 2146.46466.
// Multiplying by 1, dividing by 1 and adding 0 are exact, so the results are
// bit for bit those of the formulas.
constexpr std::array<ChannelInfo, kChannelCount> kChannels = {{
    {"Gyro X", "d/s", Sensor, 0, 24, LittleEndian, 0.00875, 1, 1, 0},
    {"Gyro Y", "d/s", Sensor, 1, 26, LittleEndian, 0.00875, 1, 1, 0},
    {"Gyro Z", "d/s", Sensor, 2, 28, LittleEndian, 0.00875, 1, 1, 0},
    {"Magn X", "mG", Sensor, 3, 30, LittleEndian, 1, 1, 1370, 0},
    {"Magn Y", "mG", Sensor, 4, 32, LittleEndian, 1, 1, 1370, 0},
    {"Magn Z", "mG", Sensor, 5, 34, LittleEndian, 1, 1, 1370, 0},
    {"Accel X", "deg", Sensor, 6, 36, LittleEndian, 0.0039, 9.8, 1, 0},
    {"Accel Y", "deg", Sensor, 7, 38, LittleEndian, 0.0039, 9.8, 1, 0},
    {"Accel Z", "deg", Sensor, 8, 40, LittleEndian, 0.0039, 9.8, 1, 0},
    {"CPU Temp", "C", Sensor, 9, 42, LittleEndian, 1, 1, 16, 0},
    {"FGPA Temp", "C", Sensor, 10, 44, LittleEndian, 1, 1, 16, 0},
    {"Abacus Curr", "mA", Power, 0, 23, BigEndian, 2500, 1, 16384, 0},
    {"Abacus Volt", "V", Power, 1, 25, BigEndian, 3300, 1, 4096, 0},
    {"Panel X Volt", "V", Power, 2, 40, BigEndian, -0.021668284, 1, 1, 25.06218798},
    {"+X Curr", "mA", Power, 3, 54, BigEndian, -2.7153, 1, 1, 2146.46466},
    {"-X Curr", "mA", Power, 4, 42, BigEndian, -2.7153, 1, 1, 2146.46466},
    {"Panel Y Volt", "V", Power, 5, 34, BigEndian, -0.021668284, 1, 1, 25.06218798},
    {"+Y Curr", "mA", Power, 6, 30, BigEndian, -2.7153, 1, 1, 2146.46466},
    {"-Y Curr", "mA", Power, 7, 36, BigEndian, -2.7153, 1, 1, 2146.46466},
    {"Bat Bus Curr", "mA", Power, 8, 80, BigEndian, -6.788313, 1, 1, 5366.1616},
    {"5V Curr ", "mA", Power, 9, 82, BigEndian, -6.788313, 1, 1, 5366.1616},
    {"Bat Curr", "mA", Power, 10, 96, BigEndian, -3.498714562, 1, 1, 3180.861672},
    {"Bat Volt", "V", Power, 11, 100, BigEndian, -0.01222499, 1, 1, 10.36117893},
    {"Bat Temp", "deg", Power, 12, 112, BigEndian, -0.163, 1, 1, 110.7},
}};

// The decoder reads both bytes of every field without a bounds check.
static_assert(std::ranges::all_of(kChannels, [](const ChannelInfo& c) { return c.frameByte >= 1 && c.frameByte + 1 <= kFrameBufSize; }));

}  // namespace

// Returns the table itself, which lives for the whole program.
const std::array<ChannelInfo, kChannelCount>& ChannelTable() { return kChannels; }

const RecordList& ListOf(const TelemetryState& state, int channel) {
  // The reference points into `state`, so it is valid only as long as that state is.
  return Channel(channel).list == RecordListKind::Sensor ? state.SensorRecs : state.PowerRecs;
}

int32_t CountOf(const TelemetryState& state, int channel) {
  // Power records are counted through PowerCountValue() rather than a field read like SensorCount.
  return Channel(channel).list == RecordListKind::Sensor ? state.SensorCount
                                                         : state.PowerCountValue();
}

double ChannelValue(const TelemetryState& state, int channel, int n) {
  const ChannelInfo& info = Channel(channel);
  // `n` picks the record through at(), and the channel's slot picks the value in it. For example,
  // "Bat Volt" reads Values[11] of PowerRecs record n.
  return ListOf(state, channel).at(n).Values[static_cast<size_t>(info.slot)];
}

}  // namespace kestavon
