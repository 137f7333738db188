/*
 * Turns plot layouts into JSON text and back with nlohmann::json. LayoutJson writes every field,
 * with null for each absent optional. ReadLayoutJson parses without exceptions, then FromJson
 * checks the document and throws BadLayout at the first problem, naming where it is (such as
 * charts[1].channels[0]). ReadLayoutJson turns that, or a json::exception, into the reading's
 * error text, so callers never see a throw. Times are written with UtcText and read with
 * ParseUtcTime.
 */
#include "plot/plot_layout.h"

#include <array>
#include <cctype>

#include <nlohmann/json.hpp>

#include "plot/time_axis.h"

namespace kestavon::plot {
namespace {

using nlohmann::json;

// FromJson rejects any document whose value under this key is not kVersion.
constexpr const char* kVersionKey = "kestavon_plot_layout";
constexpr int kVersion = 1;

constexpr std::array<const char*, 10> kPalette = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                                  "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

// Accepts '#' followed by exactly six hex digits of either case; the unsigned char cast keeps
// isxdigit off negative values.
bool IsColour(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (size_t i = 1; i < 7; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Thrown inside the reader only, caught before it returns.
struct BadLayout {
  std::string why;
};

// Absent and null both give none; any other value must be text that ParseUtcTime accepts, else the
// error names where.key.
std::optional<double> ReadTime(const json& range, const char* key, const char* where = "range") {
  if (!range.contains(key) || range[key].is_null()) return std::nullopt;
  if (!range[key].is_string()) throw BadLayout{std::string(where) + "." + key + " is not a text"};
  const std::string text = range[key].get<std::string>();
  const std::optional<double> time = ParseUtcTime(text);
  if (!time) throw BadLayout{std::string(where) + "." + key + " \"" + text + "\" is not a time YYYY-MM-DD hh:mm:ss"};
  return time;
}

PlotLayout FromJson(const json& doc) {
  if (!doc.is_object()) throw BadLayout{"the file does not hold a JSON object"};
  if (!doc.contains(kVersionKey)) throw BadLayout{std::string("\"") + kVersionKey + "\" is missing"};
  // A version given as text, or as another number, is not equal to kVersion and fails here.
  if (doc[kVersionKey] != kVersion) throw BadLayout{"layout version " + doc[kVersionKey].dump() + " is not known"};
  PlotLayout layout;
  // Without a source key the layout keeps its default kind, Session.
  if (doc.contains("source")) {
    const json& source = doc["source"];
    // A source that is not an object, or has no kind, gets an empty kind and so fails below.
    const std::string kind = source.is_object() ? source.value("kind", "") : "";
    if (kind == "session") {
      layout.source.kind = SourceChoice::Kind::Session;
    } else if (kind == "archive") {
      layout.source.kind = SourceChoice::Kind::Archive;
      if (!source.contains("path") || !source["path"].is_string()) throw BadLayout{"source.path is missing"};
      layout.source.archivePath = source["path"].get<std::string>();
      if (source.contains("pass") && !source["pass"].is_null()) {
        if (!source["pass"].is_number_integer()) throw BadLayout{"source.pass is not a whole number"};
        layout.source.pass = source["pass"].get<int>();
      }
      layout.source.from = ReadTime(source, "from", "source");
      layout.source.to = ReadTime(source, "to", "source");
      // Here from may equal to, since both ends are included; the view range below needs from
      // strictly before to.
      if (layout.source.from && layout.source.to && *layout.source.from > *layout.source.to) {
        throw BadLayout{"source.from is after source.to"};
      }
    } else {
      throw BadLayout{"source.kind is neither \"session\" nor \"archive\""};
    }
  }
  if (doc.contains("range")) {
    const json& range = doc["range"];
    if (!range.is_object()) throw BadLayout{"range is not an object"};
    layout.from = ReadTime(range, "from");
    layout.to = ReadTime(range, "to");
    if (layout.from && layout.to && *layout.from >= *layout.to) throw BadLayout{"range.from is not before range.to"};
  }
  if (!doc.contains("charts") || !doc["charts"].is_array()) throw BadLayout{"charts is missing"};
  for (size_t c = 0; c < doc["charts"].size(); ++c) {
    const json& chart = doc["charts"][c];
    const std::string where = "charts[" + std::to_string(c) + "]";
    if (!chart.is_object() || !chart.contains("channels") || !chart["channels"].is_array()) {
      throw BadLayout{where + ".channels is missing"};
    }
    ChartLayout out;
    for (size_t k = 0; k < chart["channels"].size(); ++k) {
      const json& entry = chart["channels"][k];
      const std::string at = where + ".channels[" + std::to_string(k) + "]";
      if (!entry.is_object() || !entry.contains("channel") || !entry["channel"].is_number_integer()) {
        throw BadLayout{at + ".channel is missing"};
      }
      // Read as long long so that a value beyond int is still range-checked before the cast.
      const long long channel = entry["channel"].get<long long>();
      if (channel < 0 || channel > 23) throw BadLayout{at + ": channel " + std::to_string(channel) + " is not 0 to 23"};
      // The default colour follows the entry's position in its chart, so an entry without a colour
      // at position k gets DefaultColour(k).
      ChannelPlot plot{static_cast<int>(channel), DefaultColour(out.channels.size())};
      if (entry.contains("colour")) {
        if (!entry["colour"].is_string() || !IsColour(entry["colour"].get<std::string>())) {
          throw BadLayout{at + ".colour is not #rrggbb"};
        }
        plot.colour = entry["colour"].get<std::string>();
      }
      out.channels.push_back(plot);
    }
    layout.charts.push_back(std::move(out));
  }
  return layout;
}

}  // namespace

// Wraps around the palette: n = 12 gives entry 12 % 10 = 2.
std::string DefaultColour(size_t n) { return kPalette[n % kPalette.size()]; }

std::string LayoutJson(const PlotLayout& layout) {
  json doc;
  doc[kVersionKey] = kVersion;
  json source;
  if (layout.source.kind == SourceChoice::Kind::Session) {
    source["kind"] = "session";
  } else {
    source["kind"] = "archive";
    source["path"] = layout.source.archivePath;
    // Absent values are written as null, which ReadTime and the pass check read back as none, so a
    // saved layout reads back equal.
    source["pass"] = layout.source.pass ? json(*layout.source.pass) : json(nullptr);
    source["from"] = layout.source.from ? json(UtcText(*layout.source.from)) : json(nullptr);
    source["to"] = layout.source.to ? json(UtcText(*layout.source.to)) : json(nullptr);
  }
  doc["source"] = source;
  doc["range"] = {{"from", layout.from ? json(UtcText(*layout.from)) : json(nullptr)},
                  {"to", layout.to ? json(UtcText(*layout.to)) : json(nullptr)}};
  json charts = json::array();
  for (const ChartLayout& chart : layout.charts) {
    json channels = json::array();
    for (const ChannelPlot& plot : chart.channels) channels.push_back({{"channel", plot.channel}, {"colour", plot.colour}});
    charts.push_back({{"channels", channels}});
  }
  doc["charts"] = charts;
  return doc.dump(2) + "\n";
}

LayoutReading ReadLayoutJson(const std::string& text) {
  LayoutReading reading;
  // With exceptions off, malformed text gives a discarded value instead of a throw.
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    reading.error = "not a JSON file";
    return reading;
  }
  try {
    reading.layout = FromJson(doc);
  } catch (const BadLayout& bad) {
    reading.error = bad.why;
  } catch (const json::exception& e) {
    reading.error = e.what();
  }
  return reading;
}

}  // namespace kestavon::plot
