// One limit alarm as it goes out to people: the channel, its new level and
// the record that brought it, in the forms a command and a web hook take.
// Every text is UTF-8; a field of a frame (the receive time a TNC sent) is
// data here and is never made part of a command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "decode/telemetry_state.h"
#include "limits/channel_limits.h"
#include "limits/limits_evaluation.h"

namespace kestavon {

struct Alert {
  int channel = 0;
  std::string caption;
  std::string unit;
  LimitLevel level = LimitLevel::Green;  // the alarm's new level; green is "clear"
  LimitLevel from = LimitLevel::Green;
  double value = 0;
  int record = 0;       // 1-based index in the channel's record list
  std::string rxTime;   // "YYYY-MM-DD hh:mm:ss" as the record has it
  std::string station;  // empty when none was named
  // Changes of the channel gathered into this alert besides the one it
  // describes (see alert_gate.h).
  int moreChanges = 0;
};

// The alert for `change`, read from the record it names.
Alert AlertOf(const TelemetryState& state, const AlarmChange& change, const std::string& station);

// "yellow", "red" or "clear".
std::string_view AlertLevelName(LimitLevel level);

// One readable line: "Kestavon-1 Bat Temp is red: -4591.36 deg at
// 2026-05-01 06:12:07 (station Ridge)", then " … and 12 more changes" for
// gathered ones. Values with two decimals and a point.
std::string AlertText(const Alert& alert);

// {"text":…,"channel":n,"caption":…,"unit":…,"level":…,"value":…,
// "record":n,"rx_time":…,"station":…,"more_changes":n} on one line.
std::string AlertJson(const Alert& alert);

// The same fields as KESTAVON_ALARM_TEXT, _CHANNEL, _CAPTION, _UNIT,
// _LEVEL, _VALUE, _RECORD, _RX_TIME, _STATION and _MORE_CHANGES, each
// "NAME=value".
std::vector<std::string> AlertEnvironment(const Alert& alert);

}  // namespace kestavon
