// A plot layout: the charts stacked top to bottom, the channels of each with
// their colours, the source and the time range. Saved as a JSON file the user
// can keep and open again:
//
//   {"kestavon_plot_layout": 1,
//    "source": {"kind": "session"}            or {"kind": "archive", "path": "...", "pass": 12,
//                                                 "from": "2016-04-03 00:00:00", "to": null},
//    "range": {"from": "2016-04-03 14:00:00", "to": "2016-04-03 15:00:00"},  (either may be null)
//    "charts": [{"channels": [{"channel": 0, "colour": "#1f77b4"}, ...]}, ...]}
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestavon::plot {

struct ChannelPlot {
  int channel = 0;     // 0..23
  std::string colour;  // "#rrggbb"
  bool operator==(const ChannelPlot&) const = default;
};

struct ChartLayout {
  std::vector<ChannelPlot> channels;
  bool operator==(const ChartLayout&) const = default;
};

struct SourceChoice {
  enum class Kind { Session, Archive };
  Kind kind = Kind::Session;
  std::string archivePath;  // Archive only
  std::optional<int> pass;  // Archive only: a pass of its pass list
  // Archive only: the records received from..to (UTC seconds since 1970,
  // both included; with a pass, those of the pass in the range).
  std::optional<double> from;
  std::optional<double> to;
  bool operator==(const SourceChoice&) const = default;
};

struct PlotLayout {
  SourceChoice source;
  std::optional<double> from;  // UTC seconds since 1970; none = from the first point
  std::optional<double> to;    // none = to the last point
  std::vector<ChartLayout> charts;
  bool operator==(const PlotLayout&) const = default;
};

// The colour a channel gets when it is added to a chart: the n-th colour of a
// palette whose neighbours are easy to tell apart.
std::string DefaultColour(size_t n);

// The layout as JSON text (two-space indents, ending in a line feed).
std::string LayoutJson(const PlotLayout& layout);

struct LayoutReading {
  std::optional<PlotLayout> layout;
  std::string error;  // why there is no layout: what is wrong and where
};

// Reads layout JSON text. Anything that is not such a layout (not JSON, a
// missing or unknown version, a channel outside 0..23, a colour not
// "#rrggbb", a time not "YYYY-MM-DD hh:mm:ss", from after to) gives no layout
// and the reason; nothing throws.
LayoutReading ReadLayoutJson(const std::string& text);

}  // namespace kestavon::plot
