/*
 * Writes limit evaluations with nlohmann::ordered_json, so keys appear in the order they are set.
 * LimitsSummaryJson makes one entry per channel that has limits, for the summary line.
 * WriteLimitLine writes one line per alarm change. Non-finite values become null through Number.
 */
#include "reports/limits_json.h"

#include <cmath>

#include "decode/windows1252.h"

namespace kestavon {
namespace {

using Json = nlohmann::ordered_json;

// As the record lines write a value: a value that is not a number is null.
Json Number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace

Json LimitsSummaryJson(const LimitsEvaluation& evaluation) {
  Json limits = Json::array();
  for (int channel = 0; channel < kChannelCount; ++channel) {
    if (!evaluation.HasLimits(channel)) continue;
    const ChannelSummary& s = evaluation.Summary(channel);
    Json entry;
    entry["channel"] = channel;
    entry["yellow"] = s.yellow;
    entry["red"] = s.red;
    // A first value of 0 is written as null; any other value is written as it stands.
    entry["first"] = s.first != 0 ? Json(s.first) : Json(nullptr);
    // A channel with no records has no min or max, so both are null.
    entry["min"] = s.records != 0 ? Number(s.min) : Json(nullptr);
    entry["max"] = s.records != 0 ? Number(s.max) : Json(nullptr);
    entry["alarm"] = LevelName(s.highestAlarm);
    limits.push_back(std::move(entry));
  }
  return limits;
}

void WriteLimitLine(const AlarmChange& change, std::string_view rxTime, double value, std::ostream& out) {
  Json limit;
  limit["channel"] = change.channel;
  limit["from"] = LevelName(change.from);
  limit["to"] = LevelName(change.to);
  limit["index"] = change.index;
  // The receive time arrives as Windows-1252 and is converted to UTF-8 for the JSON text.
  limit["rx_time"] = Windows1252ToUtf8(rxTime);
  limit["value"] = Number(value);
  Json line;
  // The change is nested under "limit", so these lines stand apart from the record lines (keyed by
  // "list") and the beacon lines.
  line["limit"] = std::move(limit);
  out << line.dump() << '\n';
}

}  // namespace kestavon
