// Where the 24 channel cells stand. Each cell is an option button (121 x 17)
// at its place, the value field (49 x 19) 128 pixels to the right of it and
// the unit label (25 x 17) 184 pixels to the right of it, all at one top.
// Channel 12 stands on the window itself beyond its right edge: it is never
// seen, but its caption, value and unit are kept like every other channel's.
#pragma once

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

namespace kestavon {

enum class CellContainer { Sensors, Power, Window };

struct CellPlace {
  CellContainer container;
  int left;  // of the option button, inside the container
  int top;
};

inline constexpr int kOptionWidth = 121, kOptionHeight = 17;
inline constexpr int kValueOffset = 128, kValueWidth = 49, kValueHeight = 19;
inline constexpr int kUnitOffset = 184, kUnitWidth = 25, kUnitHeight = 17;

// Indexed by channel.
inline constexpr std::array<CellPlace, 24> kCellPlaces = {{
    {CellContainer::Sensors, 8, 24},    // 0 Gyro X
    {CellContainer::Sensors, 232, 24},  // 1
    {CellContainer::Sensors, 456, 24},  // 2
    {CellContainer::Sensors, 8, 40},    // 3 Magn X
    {CellContainer::Sensors, 232, 40},  // 4
    {CellContainer::Sensors, 456, 40},  // 5
    {CellContainer::Sensors, 8, 56},    // 6 Accel X
    {CellContainer::Sensors, 232, 56},  // 7
    {CellContainer::Sensors, 456, 56},  // 8
    {CellContainer::Sensors, 8, 80},    // 9 CPU Temp, below an extra gap
    {CellContainer::Sensors, 232, 80},  // 10
    {CellContainer::Power, 8, 24},      // 11 Abacus Curr
    {CellContainer::Window, 768, 400},  // 12 Abacus Volt, off-screen
    {CellContainer::Power, 456, 56},    // 13
    {CellContainer::Power, 232, 56},    // 14
    {CellContainer::Power, 8, 56},      // 15
    {CellContainer::Power, 456, 40},    // 16
    {CellContainer::Power, 232, 40},    // 17
    {CellContainer::Power, 8, 40},      // 18
    {CellContainer::Power, 456, 24},    // 19
    {CellContainer::Power, 232, 24},    // 20
    {CellContainer::Power, 8, 72},      // 21 Bat Curr
    {CellContainer::Power, 232, 72},    // 22
    {CellContainer::Power, 456, 72},    // 23
}};

// Channel 12's cell, on the window beyond its edge, is the one nobody sees.
constexpr bool IsHiddenCell(const CellPlace& place) { return place.container == CellContainer::Window; }

// The visible channels as a reader meets them: the "Sensors" group before
// the power group, row by row from the top, each row from the left. The Tab
// key follows this order.
inline std::vector<int> ChannelsInReadingOrder() {
  std::vector<int> channels;
  for (int i = 0; i < static_cast<int>(kCellPlaces.size()); ++i) {
    if (!IsHiddenCell(kCellPlaces[static_cast<size_t>(i)])) channels.push_back(i);
  }
  std::ranges::stable_sort(channels, [](int a, int b) {
    const CellPlace& p = kCellPlaces[static_cast<size_t>(a)];
    const CellPlace& q = kCellPlaces[static_cast<size_t>(b)];
    return std::tie(p.container, p.top, p.left) < std::tie(q.container, q.top, q.left);
  });
  return channels;
}

}  // namespace kestavon
