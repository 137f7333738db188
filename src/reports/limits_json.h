// Limits in the JSON Lines output: the summary's "limits" array and a live
// session's alarm lines. Numbers are written as the rest of the output
// writes them.
#pragma once

#include <ostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "limits/limits_evaluation.h"

namespace kestavon {

// One object per channel with limits, in channel order:
//   {"channel":c,"yellow":n,"red":n,"first":k|null,"min":v|null,"max":v|null,
//    "alarm":"green"|"yellow"|"red"}
// "first" is null when every record was green, "min" and "max" when the
// channel's list is empty; "alarm" is the highest level the alarm reached.
nlohmann::ordered_json LimitsSummaryJson(const LimitsEvaluation& evaluation);

// {"limit":{"channel":c,"from":"green","to":"red","index":k,"rx_time":"…","value":v}}
// for an alarm change at record k, whose receive time (Windows-1252) and
// channel value are given.
void WriteLimitLine(const AlarmChange& change, std::string_view rxTime, double value, std::ostream& out);

}  // namespace kestavon
