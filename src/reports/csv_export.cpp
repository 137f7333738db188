/*
 * Builds the CSV lines from the channel captions and the session state, and hands them to
 * WriteNextToInput to write beside the current input with CR LF ends. The lines are made only
 * inside that callback. So nothing is formatted when there is no input file or the output would be
 * an input.
 */
#include "reports/csv_export.h"

#include <algorithm>

#include "decode/channel_table.h"

namespace kestavon {

ChannelCaptions TableCaptions() {
  ChannelCaptions captions;
  for (int i = 0; i < kChannelCount; ++i) captions[static_cast<size_t>(i)] = Channel(i).caption;
  return captions;
}

int CsvRowCount(const TelemetryState& state) {
  // For example, 5 sensor and 8 power records give 8 rows. A negative count clamps to 0.
  return std::clamp(std::max(state.SensorCount, state.PowerCountValue()), 0, kRecordCapacity);
}

std::vector<std::string> CsvLines(const ChannelCaptions& captions, const TelemetryState& state,
                                  const RegionalForms& forms) {
  const int rows = CsvRowCount(state);
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(rows) + 1);
  std::string header;
  // Each caption, the last included, is followed by ';', so the header has as many fields as each
  // row.
  for (const std::string& caption : captions) header += caption + ';';
  lines.push_back(std::move(header));
  for (int i = 1; i <= rows; ++i) {
    std::string row;
    for (int channel = 0; channel < kChannelCount; ++channel) {
      // Each value is written through forms.ValueText, so the user's decimal mark is applied.
      row += forms.ValueText(ChannelValue(state, channel, i));
      row += ';';
    }
    lines.push_back(std::move(row));
  }
  return lines;
}

OutputResult WriteCsvFile(const std::string& currentFile, const std::vector<std::string>& inputs,
                          const ChannelCaptions& captions, const TelemetryState& state,
                          const RegionalForms& forms) {
  return WriteNextToInput(currentFile, inputs, ".csv",
                          [&] { return CsvLines(captions, state, forms); });
}

}  // namespace kestavon
