// Yellow and red bounds of one telemetry channel, and the state of a value
// against them. A bound that is not given never applies; bounds are
// inclusive: a value equal to RED_LOW is red.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "decode/channel_table.h"
#include "decode/telemetry_state.h"

namespace kestavon {

// Ordered: a level is "at least" another when it compares >=.
enum class LimitLevel { Green = 0, Yellow = 1, Red = 2 };

// "green", "yellow", "red": the forms of the JSON output.
std::string_view LevelName(LimitLevel level);

struct ChannelLimits {
  std::optional<double> redLow;
  std::optional<double> yellowLow;
  std::optional<double> yellowHigh;
  std::optional<double> redHigh;
  int persistence = 1;  // records in a row that raise or lower the alarm, >= 1

  bool operator==(const ChannelLimits&) const = default;
};

// One entry per channel 0..23; a channel without an entry has no limits.
using LimitsTable = std::array<std::optional<ChannelLimits>, kChannelCount>;

bool HasAnyLimits(const LimitsTable& table);

// The bounds as plain numbers for the per-record test: a missing low bound
// is -infinity and a missing high one +infinity, so no value reaches them.
// A value that is not a number is green.
struct LevelTest {
  double redLow;
  double yellowLow;
  double yellowHigh;
  double redHigh;

  explicit LevelTest(const ChannelLimits& limits);

  LimitLevel operator()(double value) const {
    const int red = (value <= redLow) | (value >= redHigh);
    const int yellow = (value <= yellowLow) | (value >= yellowHigh);
    return static_cast<LimitLevel>(red ? 2 : yellow);
  }
};

inline LimitLevel LevelOf(const ChannelLimits& limits, double value) { return LevelTest(limits)(value); }

// How far a value lies outside the green band: the distance beyond the
// nearest bound it passed (yellow where given, else red); 0 inside. The
// worst value of an alarm is the one farthest out.
double Excess(const ChannelLimits& limits, double value);

}  // namespace kestavon
