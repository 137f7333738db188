#include <gtest/gtest.h>

#include <random>
#include <string>

#include "limits/limit_alarm.h"

namespace kestavon {
namespace {

LimitLevel FromLetter(char c) {
  return c == 'R' ? LimitLevel::Red : c == 'Y' ? LimitLevel::Yellow : LimitLevel::Green;
}
char Letter(LimitLevel level) { return "GYR"[static_cast<int>(level)]; }

// Record states in, the alarm after each record out, one letter a record:
// G green, Y yellow, R red. Worked out by hand from the rule: rise when
// PERSISTENCE records in a row are at least the level, fall only when as
// many in a row are below the alarm's level, then to what the latest
// records support.
TEST(LimitAlarm, FollowsHandWorkedSequences) {
  const struct {
    int persistence;
    const char* records;
    const char* alarms;
  } cases[] = {
      {1, "GYRYG", "GYRYG"},
      {1, "RGR", "RGR"},
      {2, "GYGYG", "GGGGG"},         // never two in a row
      {2, "YYG", "GYY"},             // one green does not lower it
      {2, "YYGG", "GYYG"},
      {2, "YRYRG", "GYYYY"},         // at least yellow in a row, never two reds
      {2, "RR", "GR"},               // straight to red
      {2, "YYRRYY", "GYYRRY"},       // yellow, red, back to yellow
      {2, "RRYG", "GRRG"},           // two below red, but not both yellow: green
      {2, "RRYYG", "GRRYY"},
      {2, "RRGGRY", "GRRGGY"},         // red then yellow: two at least yellow
      {2, "RRYRYR", "GRRRRR"},       // no two in a row below red
      {3, "RRYGR", "GGYYY"},         // three at least yellow raise yellow only
      {3, "RRRYYG", "GGRRRG"},         // three below red, the last green
      {3, "YYRRRYYYGGG", "GGYYRRRYYYG"},
      {1, "", ""},
  };
  for (const auto& c : cases) {
    LimitAlarm alarm(c.persistence);
    std::string got;
    for (const char* r = c.records; *r != '\0'; ++r) got += Letter(alarm.Take(FromLetter(*r)));
    EXPECT_EQ(got, c.alarms) << "persistence " << c.persistence << ", records " << c.records;
    EXPECT_EQ(Letter(alarm.level()), got.empty() ? 'G' : got.back());
  }
}

// Records at the alarm's own level never move it, so a run of them can be
// taken at once: the alarm after the run, and after every record that
// follows, is what taking them one by one gives.
TEST(LimitAlarm, RunsAtTheAlarmsLevelTakenAtOnceMatchOneByOne) {
  std::mt19937 random(3);
  for (int persistence = 1; persistence <= 4; ++persistence) {
    for (int round = 0; round < 200; ++round) {
      LimitAlarm oneByOne(persistence);
      LimitAlarm atOnce(persistence);
      std::string records;
      for (int run = 0; run < 12; ++run) {
        const auto level = static_cast<LimitLevel>(std::uniform_int_distribution<int>(0, 2)(random));
        const int length = std::uniform_int_distribution<int>(1, 6)(random);
        for (int i = 0; i < length; ++i) {
          records += Letter(level);
          oneByOne.Take(level);
          if (atOnce.level() != level) {
            atOnce.Take(level);
          } else {
            atOnce.TakeAtLevel(level, length - i);
            for (int rest = i + 1; rest < length; ++rest) oneByOne.Take(level), records += Letter(level);
            break;
          }
        }
        ASSERT_EQ(atOnce.level(), oneByOne.level()) << "persistence " << persistence << ", records " << records;
      }
    }
  }
}

}  // namespace
}  // namespace kestavon
