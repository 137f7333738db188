/*
 * Collects the session's sensor and power records whose receive time lies in a view, puts them in
 * time order and writes them with the archive's CSV header and row writer. Rows hold only a list
 * flag and a position, and each record is looked up again when its row is written. ObcInstant
 * reads each on-board time text through the user's regional patterns, then ISO 8601. It keeps a
 * reading only if the forms would write exactly that text for it.
 */
#include "plot/visible_csv.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "archive/archive_time.h"
#include "archive/record_csv.h"
#include "decode/channel_table.h"
#include "decode/frame_fields.h"
#include "plot/time_axis.h"

namespace kestavon::plot {
namespace {

std::optional<DateTime> ReadWith(const std::string& text, const std::string& pattern) {
  std::tm fields{};
  // The whole text must be consumed, so trailing characters reject the pattern.
  const char* end = ::strptime(text.c_str(), pattern.c_str(), &fields);
  if (end == nullptr || *end != '\0') return std::nullopt;
  // struct tm counts years from 1900 and months from 0, hence the offsets.
  return DateTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
}

struct Row {
  int64_t rxUtc;
  bool sensor;
  int n;  // position in its list
};

}  // namespace

std::optional<int64_t> ObcInstant(std::string_view text, const RegionalForms& forms) {
  // Neither empty text nor the text the forms write for an unset clock has an instant.
  if (text.empty() || text == forms.GeneralDateText(std::nullopt)) return std::nullopt;
  const std::string whole(text);
  // The user's forms, with and without the time (midnight is written as the
  // date alone), then ISO 8601, which the forms fall back on.
  for (const std::string& pattern : {forms.ShortDatePattern() + " " + forms.LongTimePattern(), forms.ShortDatePattern(),
                                     std::string("%Y-%m-%d %H:%M:%S"), std::string("%Y-%m-%d")}) {
    const std::optional<DateTime> when = ReadWith(whole, pattern);
    // The field checks run because strptime alone does not reject every impossible date. The round
    // trip rejects a pattern that reads the text differently from how the forms wrote it.
    if (when && IsValidDate(when->year, when->month, when->day) &&
        IsValidTimeOfDay(when->hour, when->minute, when->second) && forms.GeneralDateText(*when) == text) {
      return archive::SecondsOf(*when);
    }
  }
  return std::nullopt;
}

std::string VisibleRecordsCsv(const TelemetryState& state, const RegionalForms& forms, const std::vector<int>& channels,
                              TimeRange view) {
  const archive::ChosenChannels chosen = archive::ChooseChannels(channels);
  std::vector<Row> rows;
  for (const bool sensor : {true, false}) {
    if (!archive::ListHasChosen(sensor ? archive::FrameKind::Sensor : archive::FrameKind::Power, chosen)) continue;
    // ListOf and CountOf are given a channel of the wanted list: 0 for the sensor list,
    // kSensorValueCount for the power list.
    const int anyOfList = sensor ? 0 : kSensorValueCount;
    const RecordList& list = ListOf(state, anyOfList);
    // Positions are 1-based. The count is capped at kRecordCapacity so that the loop stays within
    // the stored positions.
    const int count = std::min(CountOf(state, anyOfList), kRecordCapacity);
    for (int n = 1; n <= count; ++n) {
      const std::optional<int64_t> time = list.at(n).RxTime.Seconds();
      // Records without a receive time are skipped. Both ends of the view are included.
      if (time && *time >= view.begin && *time <= view.end) rows.push_back({*time, sensor, n});
    }
  }
  // At equal receive times, sensor rows come first because true > false. The stable sort keeps
  // each list's rows in position order, as they were added.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.rxUtc != b.rxUtc ? a.rxUtc < b.rxUtc : a.sensor > b.sensor;
  });
  std::string out = archive::RecordCsvHeader(chosen);
  for (const Row& row : rows) {
    const TlmRecord& record = ListOf(state, row.sensor ? 0 : kSensorValueCount).at(row.n);
    const archive::CsvRecord csv{
        row.rxUtc, row.sensor ? archive::FrameKind::Sensor : archive::FrameKind::Power,
        ObcInstant(record.ObcTime.view(), forms),
        std::span<const double>(record.Values.data(), static_cast<size_t>(row.sensor ? kSensorValueCount : kPowerValueCount)),
        std::nullopt};
    archive::AppendRecordCsvRow(out, csv, chosen);
  }
  return out;
}

}  // namespace kestavon::plot
