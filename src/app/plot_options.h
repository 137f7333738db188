// The arguments of `kestavon plot`:
//   kestavon plot [--archive PATH | FILE...] --chart LIST [--chart LIST]...
//                 [--from T] [--to T] [--pass N] [--layout FILE] [--limits FILE] [--size WxH] --out PATH
// LIST is comma-separated channel numbers 0-23 for one chart; each --chart
// adds one more chart below. Without FILEs the archive is the source (the
// default archive when --archive is not given). T is "YYYY-MM-DD hh:mm:ss" (or with "T", or a
// date alone) in UTC.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestavon {

struct PlotOptions {
  std::vector<std::string> files;
  std::optional<std::string> archive;
  std::vector<std::vector<int>> charts;
  std::optional<double> from;
  std::optional<double> to;
  std::optional<int> pass;
  std::optional<std::string> layout;
  int width = 1600;
  int height = 900;
  std::string out;
  // --limits FILE; without it the limits.conf that a run finds (beside the
  // program, else the user's own), when there is one.
  std::optional<std::string> limits;
  std::string programFolder;  // where the program was started from
  bool help = false;
};

struct ParsedPlotOptions {
  PlotOptions options;
  std::string error;  // a usage error, to say and exit 1; empty when fine
};

// `arguments` without the program name and without the word "plot".
ParsedPlotOptions ParsePlotOptions(const std::vector<std::string>& arguments);

extern const char* const kPlotUsage;

}  // namespace kestavon
