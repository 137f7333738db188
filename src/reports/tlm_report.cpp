/*
 * Builds the TLM report's text from a channel grid and passes it to WriteNextToInput. A grid
 * starts as the channel table's captions and units (ClearedGrid). DisplayedGrid then adds the
 * value texts for record n. TlmReportLines pads each cell with PadRight and puts two cells on each
 * line.
 */
#include "reports/tlm_report.h"

#include "decode/channel_table.h"

namespace kestavon {
namespace {

constexpr int16_t kCaptionWidth = 32;
constexpr int16_t kValueWidth = 10;
constexpr int16_t kUnitWidth = 10;
// The second cell's unit is padded to 8, not 10, so a line whose fields all fit their widths is
// 32+10+10+4+32+10+8 = 106 characters.
constexpr int16_t kLastUnitWidth = 8;
constexpr std::string_view kSeparator = " |  ";

}  // namespace

std::string PadRight(std::string_view source, int16_t width) {
  std::string result(source);
  // This is computed as a long so that a source longer than width gives a negative count, not a
  // huge unsigned one; width 10 and size 13 give -3, and nothing is appended.
  const long missing = long{width} - static_cast<long>(source.size());
  if (missing > 0) result.append(static_cast<size_t>(missing), ' ');
  return result;
}

ChannelGrid ClearedGrid() {
  ChannelGrid grid;
  for (int i = 0; i < kChannelCount; ++i) {
    const ChannelInfo& info = Channel(i);
    grid[static_cast<size_t>(i)] = {std::string(info.caption), {}, std::string(info.unit)};
  }
  return grid;
}

ChannelGrid DisplayedGrid(const TelemetryState& state, const RegionalForms& forms, int n) {
  ChannelGrid grid = ClearedGrid();
  for (int i = 0; i < kChannelCount; ++i) {
    // Only the value texts differ from ClearedGrid; captions and units stay as the channel table
    // has them.
    grid[static_cast<size_t>(i)].value = forms.ValueText(ChannelValue(state, i, n));
  }
  return grid;
}

std::vector<std::string> TlmReportLines(const ChannelGrid& grid) {
  std::vector<std::string> lines = {"KESTAVON Telemetry Decoder", std::string(54, '='), ""};
  // The loop steps by two and reads i + 1, so the grid's size must be even; each pass writes the
  // line for cells i and i + 1.
  for (size_t i = 0; i < grid.size(); i += 2) {
    const ChannelCell& left = grid[i];
    const ChannelCell& right = grid[i + 1];
    lines.push_back(PadRight(left.caption, kCaptionWidth) + PadRight(left.value, kValueWidth) +
                    PadRight(left.unit, kUnitWidth) + std::string(kSeparator) +
                    PadRight(right.caption, kCaptionWidth) + PadRight(right.value, kValueWidth) +
                    PadRight(right.unit, kLastUnitWidth));
  }
  return lines;
}

OutputResult WriteTlmReport(const std::string& currentFile, const std::vector<std::string>& inputs,
                            const ChannelGrid& grid) {
  return WriteNextToInput(currentFile, inputs, ".tlm", [&grid] { return TlmReportLines(grid); });
}

}  // namespace kestavon
