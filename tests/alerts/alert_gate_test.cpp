// What goes out for a channel's alarm changes: the alert's three forms and
// the gathering of changes within five minutes.
#include "alerts/alert_gate.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestavon {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// An alarm on channel 23 at station Ridge; the value's third decimal shows that text and
// environment round it to two places while JSON keeps it whole.
Alert BatTemp(LimitLevel from, LimitLevel to, int record = 7) {
  Alert alert;
  alert.channel = 23;
  alert.caption = "Bat Temp";
  alert.unit = "deg";
  alert.from = from;
  alert.level = to;
  alert.value = -4591.364;
  alert.record = record;
  alert.rxTime = "2026-05-01 06:12:07";
  alert.station = "Ridge";
  return alert;
}

TEST(Alert, TextJsonAndEnvironmentCarryTheSameAlarm) {
  Alert alert = BatTemp(LimitLevel::Green, LimitLevel::Red);
  EXPECT_EQ(AlertText(alert), "Kestavon-1 Bat Temp is red: -4591.36 deg at 2026-05-01 06:12:07 (station Ridge)");
  const Json json = Json::parse(AlertJson(alert));
  // The JSON keeps -4591.364 unrounded, the level as "red" and more_changes as 0.
  EXPECT_EQ(json, Json::parse(R"J({"text":"Kestavon-1 Bat Temp is red: -4591.36 deg at 2026-05-01 06:12:07 (station Ridge)",
      "channel":23,"caption":"Bat Temp","unit":"deg","level":"red","value":-4591.364,"record":7,
      "rx_time":"2026-05-01 06:12:07","station":"Ridge","more_changes":0})J"));
  // Only the environment's value is rounded like the text's: -4591.36.
  EXPECT_EQ(AlertEnvironment(alert),
            (std::vector<std::string>{
                "KESTAVON_ALARM_TEXT=Kestavon-1 Bat Temp is red: -4591.36 deg at 2026-05-01 06:12:07 (station Ridge)",
                "KESTAVON_ALARM_CHANNEL=23", "KESTAVON_ALARM_CAPTION=Bat Temp", "KESTAVON_ALARM_UNIT=deg",
                "KESTAVON_ALARM_LEVEL=red", "KESTAVON_ALARM_VALUE=-4591.36", "KESTAVON_ALARM_RECORD=7",
                "KESTAVON_ALARM_RX_TIME=2026-05-01 06:12:07", "KESTAVON_ALARM_STATION=Ridge",
                "KESTAVON_ALARM_MORE_CHANGES=0"}));

  // Green reads "clear" in the text; an empty station drops the station part; and 1 and 12 more
  // changes give the singular and plural "… and N more change(s)".
  const struct {
    LimitLevel level;
    std::string station;
    int more;
    double value;
    std::string text;
  } rows[] = {
      {LimitLevel::Green, "", 0, 12.5, "Kestavon-1 Bat Temp is clear: 12.50 deg at 2026-05-01 06:12:07"},
      {LimitLevel::Yellow, "Ridge", 1, 3, "Kestavon-1 Bat Temp is yellow: 3.00 deg at 2026-05-01 06:12:07 (station Ridge) … and 1 more change"},
      {LimitLevel::Red, "", 12, -1, "Kestavon-1 Bat Temp is red: -1.00 deg at 2026-05-01 06:12:07 … and 12 more changes"},
  };
  // Every row changes the same alert, so fields that the rows do not set keep their values from
  // above.
  for (const auto& row : rows) {
    alert.level = row.level;
    alert.station = row.station;
    alert.moreChanges = row.more;
    alert.value = row.value;
    EXPECT_EQ(AlertText(alert), row.text);
    EXPECT_EQ(Json::parse(AlertJson(alert))["more_changes"], row.more);
    EXPECT_EQ(Json::parse(AlertJson(alert))["level"], std::string(AlertLevelName(row.level)));
  }
}

TEST(Alert, ReadsTheRecordThatBroughtTheChange) {
  TelemetryState state;
  // Record slot 3 with only Values[12] set, so an alert on channel 23 that reads 47.25 must have
  // taken its value from that slot.
  TlmRecord& record = state.PowerRecs.slot(3);
  record.RxTime = "2026-05-01 06:12:07";
  record.Values[12] = 47.25;
  state.PowerCount = 3;
  const Alert alert = AlertOf(state, AlarmChange{23, LimitLevel::Yellow, LimitLevel::Red, 3}, "GS-2");
  EXPECT_EQ(alert.caption, "Bat Temp");
  EXPECT_EQ(alert.unit, "deg");
  EXPECT_EQ(alert.value, 47.25);
  EXPECT_EQ(alert.record, 3);
  EXPECT_EQ(alert.rxTime, "2026-05-01 06:12:07");
  EXPECT_EQ(alert.level, LimitLevel::Red);
  EXPECT_EQ(alert.from, LimitLevel::Yellow);
  EXPECT_EQ(alert.station, "GS-2");
}

// One channel's changes at given seconds, and what went out: at the change
// itself, from Due() at a later second, or at the end from Flush().
struct GateStep {
  int second;
  LimitLevel from;  // Due(second) only when from == to
  LimitLevel to;
};
struct Sent {
  int second;
  std::string level;
  int more;
  bool operator==(const Sent&) const = default;
};
void PrintTo(const Sent& s, std::ostream* out) { *out << s.second << " " << s.level << " +" << s.more; }

// The clock starts at its epoch. A step whose from and to are equal only asks Due at that second;
// any other step offers a change. Each alert is noted with the second at which it left, or -1 when
// Flush sends it at the end.
std::vector<Sent> RunGate(bool clears, const std::vector<GateStep>& steps) {
  AlertGate gate(clears);
  const AlertGate::Clock::time_point start{};
  std::vector<Sent> sent;
  for (const GateStep& step : steps) {
    const auto now = start + std::chrono::seconds(step.second);
    if (step.from == step.to) {
      for (const Alert& alert : gate.Due(now)) {
        sent.push_back({step.second, std::string(AlertLevelName(alert.level)), alert.moreChanges});
      }
      continue;
    }
    if (std::optional<Alert> alert = gate.Offer(BatTemp(step.from, step.to), now)) {
      sent.push_back({step.second, std::string(AlertLevelName(alert->level)), alert->moreChanges});
    }
  }
  for (const Alert& alert : gate.Flush()) sent.push_back({-1, std::string(AlertLevelName(alert.level)), alert.moreChanges});
  return sent;
}

constexpr LimitLevel G = LimitLevel::Green, Y = LimitLevel::Yellow, R = LimitLevel::Red;

TEST(AlertGate, FirstRiseGoesAtOnceAndFurtherChangesWithinFiveMinutesAreGathered) {
  // In the flapping row, the rise at 0 goes at once, and the four changes at 10 to 40 are
  // gathered: at 299 nothing is due, and at 300 one alert carries the latest level, yellow, plus 3
  // more. In the restart row, the clear gathered at 100 goes at 300, which opens a new window, so
  // the rise at 350 waits until 600.
  const struct {
    const char* name;
    bool clears;
    std::vector<GateStep> steps;
    std::vector<Sent> sent;
  } rows[] = {
      {"a rise alone", false, {{0, G, R}}, {{0, "red", 0}}},
      {"a clear is not told unless asked", false, {{0, G, R}, {400, R, G}}, {{0, "red", 0}}},
      {"a clear asked for", true, {{0, G, R}, {400, R, G}}, {{0, "red", 0}, {400, "clear", 0}}},
      {"a flapping sensor: one alert when the window ends, with the latest state",
       true,
       {{0, G, R}, {10, R, G}, {20, G, R}, {30, R, G}, {40, G, Y}, {299, G, G}, {300, G, G}},
       {{0, "red", 0}, {300, "yellow", 3}}},
      {"gathered rises without clears asked", false,
       {{0, G, R}, {10, R, G}, {20, G, R}, {300, G, G}}, {{0, "red", 0}, {300, "red", 1}}},
      {"only a clear gathered and clears not asked: nothing more", false,
       {{0, G, R}, {10, R, G}, {300, G, G}}, {{0, "red", 0}}},
      {"the window starts again with each gathered alert", true,
       {{0, G, R}, {100, R, G}, {300, G, G}, {350, G, R}, {599, G, G}, {600, G, G}},
       {{0, "red", 0}, {300, "clear", 0}, {600, "red", 0}}},
      {"a rise after a quiet window goes at once", false, {{0, G, R}, {100, R, G}, {500, G, R}},
       {{0, "red", 0}, {500, "red", 0}}},
      {"gathered ones not yet asked for go with the next at once", true,
       {{0, G, R}, {100, R, G}, {400, G, R}}, {{0, "red", 0}, {400, "red", 1}}},
      {"a run that ends sends what it gathered", true, {{0, G, Y}, {5, Y, R}, {6, R, Y}, {7, Y, R}},
       {{0, "yellow", 0}, {-1, "red", 2}}},
  };
  // SCOPED_TRACE names the row, so a failure shows which case broke.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RunGate(row.clears, row.steps), row.sent);
  }
}

TEST(AlertGate, ChannelsAreGatheredApart) {
  AlertGate gate(false);
  const AlertGate::Clock::time_point start{};
  Alert cpu = BatTemp(G, R);
  cpu.channel = 9;
  // Channel 23 rises at 0 s and channel 9 at 1 s, and both go at once; channel 23's yellow at 2 s
  // falls inside its own window and is held, so each channel has a window of its own.
  EXPECT_TRUE(gate.Offer(BatTemp(G, R), start));
  EXPECT_TRUE(gate.Offer(cpu, start + 1s));
  EXPECT_FALSE(gate.Offer(BatTemp(G, Y), start + 2s));
}

}  // namespace
}  // namespace kestavon
