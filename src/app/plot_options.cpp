/*
 * Turns the words after "plot" into PlotOptions, or into a usage error text with the options only
 * partly filled. ParsePlotOptions walks the arguments once. A plain word is a file; --help or -h
 * sets help; every other option must be one of the listed long options and takes the next argument
 * as its value, which ReadChart or WholeNumber parse where needed. The first bad argument returns
 * at once. After the loop the combinations are checked, unless help was asked for.
 */
#include "app/plot_options.h"

#include <charconv>
#include <string_view>

#include "app/archive_command.h"
#include "archive/archive_time.h"
#include "plot/time_axis.h"

namespace kestavon {

const char* const kPlotUsage =
    "usage: kestavon plot [--archive PATH | FILE...] --chart LIST [--chart LIST]...\n"
    "                     [--from T] [--to T] [--pass N] [--layout FILE] [--limits FILE] [--size WxH] --out PATH\n"
    "  FILE     read as a batch; without files the archive is plotted (--archive PATH, or the default one)\n"
    "  LIST     channel numbers 0-23 for one chart, separated by commas; each --chart adds a chart below\n"
    "  --pass   one pass of the archive, numbered as `kestavon archive passes` lists them\n"
    "  T        a UTC time, YYYY-MM-DD hh:mm:ss or YYYY-MM-DD\n"
    "  --layout a layout file saved by the Plots window (charts, colours, range)\n"
    "  --limits a limits file: its bounds drawn as dashed lines (else limits.conf where a run finds it)\n"
    "  --size   picture size in pixels, 1600x900 unless given\n"
    "  --out    the picture: PNG or SVG by its extension\n";

namespace {

// Only a whole argument parses: "12x" stops before the x and gives nothing. A leading '-' is
// accepted ("-3" gives -3), while '+', spaces and values beyond int give nothing.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Channels of one --chart; an error text for anything but 0..23.
std::string ReadChart(std::string_view list, std::vector<int>& chart) {
  // Splits at each comma: "3,5,5" gives 3, 5, 5, keeping duplicates. An empty item, as in "3,,5"
  // or "3,", fails as an unknown channel.
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string_view item = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    const std::optional<int> channel = WholeNumber(item);
    // This also catches the negative numbers that WholeNumber lets through.
    if (!channel || *channel < 0 || *channel > 23) {
      return "unknown channel \"" + std::string(item) + "\" in --chart " + std::string(list) +
             ": channels are 0 to 23";
    }
    chart.push_back(*channel);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
}

}  // namespace

ParsedPlotOptions ParsePlotOptions(const std::vector<std::string>& arguments) {
  ParsedPlotOptions parsed;
  PlotOptions& o = parsed.options;
  bool outGiven = false;
  bool filesOnly = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // An empty argument, "-" and every word after "--" are files as well.
    if (filesOnly || a.empty() || a[0] != '-' || a == "-") {
      o.files.push_back(a);
      continue;
    }
    if (a == "--") {
      filesOnly = true;
      continue;
    }
    // Help does not end the loop. A later bad argument still sets the error, with help left set,
    // and the caller checks help first.
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    static const std::vector<std::string> withValue = {"--chart", "--from", "--to",  "--pass",
                                                       "--layout", "--size", "--out", "--archive",
                                                       "--limits"};
    bool known = false;
    // Only the exact spelling matches, so "--chart=1,2" and short options other than -h are
    // unknown.
    for (const std::string& option : withValue) known |= a == option;
    if (!known) {
      parsed.error = "unknown option " + a;
      return parsed;
    }
    // The value is simply the next argument, even when it starts with '-': "--out -" writes to a
    // file named "-".
    if (i + 1 >= arguments.size()) {
      parsed.error = a + " needs a value";
      return parsed;
    }
    const std::string& value = arguments[++i];
    if (a == "--chart") {
      std::vector<int> chart;
      if (std::string error = ReadChart(value, chart); !error.empty()) {
        parsed.error = error;
        return parsed;
      }
      // Each chart has at least one channel, because an empty list fails in ReadChart.
      o.charts.push_back(chart);
    } else if (a == "--from" || a == "--to") {
      // The same times as the archive's commands take: a date alone as --to
      // means that day's last second, so --from D --to D is the day D.
      const std::optional<int64_t> time = archive::ParseUserTime(value, a == "--to");
      if (!time) {
        parsed.error = a + " \"" + value + "\" is not an ISO 8601 time";
        return parsed;
      }
      (a == "--from" ? o.from : o.to) = static_cast<double>(*time);
    } else if (a == "--pass") {
      // Any whole number is taken here, 0 and negatives too; plot_run checks it against the
      // archive's passes. A repeated --pass keeps the last one.
      o.pass = WholeNumber(value);
      if (!o.pass) {
        parsed.error = "--pass \"" + value + "\" is not a pass number";
        return parsed;
      }
    } else if (a == "--layout") {
      o.layout = value;
    } else if (a == "--size") {
      // The first 'x' splits the value: "1600x900" gives 1600 by 900. "1600X900" has no 'x', and
      // "1600x900x2" leaves "900x2", so both fail.
      const size_t x = value.find('x');
      const std::optional<int> w = x == std::string::npos ? std::nullopt : WholeNumber(std::string_view(value).substr(0, x));
      const std::optional<int> h = x == std::string::npos ? std::nullopt : WholeNumber(std::string_view(value).substr(x + 1));
      // Large enough for the axes and legend; at most 256 MiB of picture.
      if (!w || !h || *w < 200 || *h < 150 || *w > 8000 || *h > 8000) {
        parsed.error = "--size \"" + value + "\" is not WxH with 200x150 to 8000x8000 pixels";
        return parsed;
      }
      o.width = *w;
      o.height = *h;
    } else if (a == "--out") {
      o.out = value;
      outGiven = true;
    } else if (a == "--archive") {
      o.archive = value;
    } else if (a == "--limits") {
      o.limits = value;
    }
  }
  // Help skips the checks below, so a bare "--help" is no error.
  if (o.help) return parsed;
  // Only the first failing check is reported.
  if (o.archive && o.archive->empty()) {
    parsed.error = std::string(kEmptyArchivePathText);
  } else if (o.archive && !o.files.empty()) {
    parsed.error = "--archive and input files cannot be given together";
  } else if (o.pass && !o.files.empty()) {
    parsed.error = "--pass needs the archive, not input files";
  } else if (o.charts.empty() && !o.layout) {
    parsed.error = "no --chart and no --layout";
  } else if (!outGiven || o.out.empty()) {
    parsed.error = "no --out";
  } else if (o.from && o.to && *o.from >= *o.to) {
    parsed.error = "--from is not before --to";
  }
  return parsed;
}

}  // namespace kestavon
