/*
 * Builds an Alert from an alarm change and the telemetry state, then renders it three ways: a
 * readable line, a one-line JSON object and a list of NAME=value environment strings. AlertOf
 * converts the channel's caption and unit and the record's receive time from Windows-1252 to
 * UTF-8, so the three renderings handle only UTF-8 text. The readable line is built once by
 * AlertText and reused inside both the JSON and the environment.
 */
#include "alerts/alert.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "decode/channel_table.h"
#include "decode/windows1252.h"

namespace kestavon {
namespace {

// Only trailing spaces are dropped, so a caption of "Bat Temp  " reads "Bat Temp" inside the
// sentence; leading spaces stay.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string ValueText(double value) {
  // A NaN or infinite value reads "no value" instead of a printed "nan" or "inf"; any other value
  // gets two decimals, so 3.14159 gives "3.14".
  if (!std::isfinite(value)) return "no value";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

Alert AlertOf(const TelemetryState& state, const AlarmChange& change, const std::string& station) {
  const ChannelInfo& info = Channel(change.channel);
  Alert alert;
  alert.channel = change.channel;
  alert.caption = Windows1252ToUtf8(info.caption);
  alert.unit = Windows1252ToUtf8(info.unit);
  alert.level = change.to;
  alert.from = change.from;
  // The value and rxTime both come from the record that change.index names in the channel's own
  // list.
  alert.value = ChannelValue(state, change.channel, change.index);
  alert.record = change.index;
  alert.rxTime = Windows1252ToUtf8(ListOf(state, change.channel).at(change.index).RxTime);
  alert.station = station;
  return alert;
}

std::string_view AlertLevelName(LimitLevel level) {
  switch (level) {
    case LimitLevel::Yellow: return "yellow";
    case LimitLevel::Red: return "red";
    case LimitLevel::Green: return "clear";
  }
  // Reached only for a LimitLevel outside the three named cases, which then reads as "clear".
  return "clear";
}

std::string AlertText(const Alert& alert) {
  std::string text = "Kestavon-1 " + Trimmed(alert.caption) + " is " + std::string(AlertLevelName(alert.level)) +
                     ": " + ValueText(alert.value);
  if (!alert.unit.empty()) text += " " + alert.unit;
  text += " at " + alert.rxTime;
  if (!alert.station.empty()) text += " (station " + alert.station + ")";
  // A moreChanges of 1 gives " … and 1 more change", and 12 gives " … and 12 more changes"; zero
  // or less adds nothing.
  if (alert.moreChanges > 0) {
    text += " … and " + std::to_string(alert.moreChanges) + (alert.moreChanges == 1 ? " more change" : " more changes");
  }
  return text;
}

std::string AlertJson(const Alert& alert) {
  using Json = nlohmann::ordered_json;
  Json json;
  json["text"] = AlertText(alert);
  json["channel"] = alert.channel;
  json["caption"] = alert.caption;
  json["unit"] = alert.unit;
  json["level"] = AlertLevelName(alert.level);
  // JSON has no NaN or infinity, so a non-finite value is written as null.
  if (std::isfinite(alert.value)) {
    json["value"] = alert.value;
  } else {
    json["value"] = nullptr;
  }
  json["record"] = alert.record;
  json["rx_time"] = alert.rxTime;
  json["station"] = alert.station;
  json["more_changes"] = alert.moreChanges;
  // An indent of -1 gives a single line; ensure_ascii false keeps the UTF-8 text as it is, and the
  // replace handler writes U+FFFD for invalid UTF-8 instead of throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A non-finite value leaves KESTAVON_ALARM_VALUE empty, while the text inside KESTAVON_ALARM_TEXT
// says "no value".
std::vector<std::string> AlertEnvironment(const Alert& alert) {
  // Values that hold a NUL would end the variable early; none of these can.
  return {
      "KESTAVON_ALARM_TEXT=" + AlertText(alert),
      "KESTAVON_ALARM_CHANNEL=" + std::to_string(alert.channel),
      "KESTAVON_ALARM_CAPTION=" + alert.caption,
      "KESTAVON_ALARM_UNIT=" + alert.unit,
      "KESTAVON_ALARM_LEVEL=" + std::string(AlertLevelName(alert.level)),
      "KESTAVON_ALARM_VALUE=" + (std::isfinite(alert.value) ? ValueText(alert.value) : std::string()),
      "KESTAVON_ALARM_RECORD=" + std::to_string(alert.record),
      "KESTAVON_ALARM_RX_TIME=" + alert.rxTime,
      "KESTAVON_ALARM_STATION=" + alert.station,
      "KESTAVON_ALARM_MORE_CHANGES=" + std::to_string(alert.moreChanges),
  };
}

}  // namespace kestavon
