// The records a plot shows, as a semicolon-separated file: one line per
// point in view, in time order, each line ended by CR LF:
//   RxTime;Channel;Caption;Unit;Value
//   2016-04-03 14:05:09;0;Gyro X;d/s;1.75
// Values are written in full (up to 15 significant digits, "." as the decimal
// mark) so the file can be read back by other tools.
#pragma once

#include <string>
#include <vector>

#include "plot/envelope.h"
#include "plot/plot_series.h"

namespace kestavon::plot {

struct CsvSeries {
  const PlotSeries* series;  // not owned
  std::string caption;
  std::string unit;
};

// The header and a line per point with view.begin <= time <= view.end; at
// equal times the series keep the order given.
std::vector<std::string> VisibleCsvLines(const std::vector<CsvSeries>& series, TimeRange view);

}  // namespace kestavon::plot
