/*
 * Turns a channel's optional bounds into plain numbers for the per-record level test, names each
 * level for output, and measures how far a value lies outside the green band.
 */
#include "limits/channel_limits.h"

#include <algorithm>
#include <limits>

namespace kestavon {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

std::string_view LevelName(LimitLevel level) {
  switch (level) {
    case LimitLevel::Green: return "green";
    case LimitLevel::Yellow: return "yellow";
    case LimitLevel::Red: return "red";
  }
  return "green";
}

bool HasAnyLimits(const LimitsTable& table) {
  return std::any_of(table.begin(), table.end(), [](const auto& entry) { return entry.has_value(); });
}

LevelTest::LevelTest(const ChannelLimits& limits)
    : redLow(limits.redLow.value_or(-kInfinity)),
      yellowLow(limits.yellowLow.value_or(-kInfinity)),
      yellowHigh(limits.yellowHigh.value_or(kInfinity)),
      redHigh(limits.redHigh.value_or(kInfinity)) {}

// Example: yellowLow 10, redHigh 50, value 7 gives max(0, 3) = 3 and value 60 gives 10. A NaN
// value gives 0, because std::max returns its first argument when the comparison is false.
double Excess(const ChannelLimits& limits, double value) {
  const std::optional<double> low = limits.yellowLow ? limits.yellowLow : limits.redLow;
  const std::optional<double> high = limits.yellowHigh ? limits.yellowHigh : limits.redHigh;
  double excess = 0;
  if (low) excess = std::max(excess, *low - value);
  if (high) excess = std::max(excess, value - *high);
  return excess;
}

}  // namespace kestavon
