// A plot's records of this session as CSV: the same header and rows as the
// archive's export of the same frames over the same range, whatever forms
// the session's on-board times were written in.
#include "plot/visible_csv.h"

#include <cmath>
#include <ctime>

#include "archive/archive_export.h"
#include "archive/archive_fixture.h"

namespace kestavon::test {
namespace {

constexpr int64_t kStart = 1459692000;  // 2016-04-03 14:00:00 UTC

std::string StampAt(int64_t seconds) {
  const time_t t = static_cast<time_t>(kStart + seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
  return text;
}

// A power frame before any clock; sensor frames with clocks (one at
// midnight, written as the date alone; one that is no date), each followed
// by a power frame that takes its clock; each frame received a second
// after the one before.
Bytes Capture() {
  const std::array<std::array<uint8_t, 6>, 4> clocks = {{{16, 4, 3, 13, 59, 1}, {16, 4, 4, 0, 0, 0}, {16, 13, 4, 1, 2, 3}, {16, 4, 4, 23, 5, 9}}};
  std::vector<Bytes> frames{PowerFrame()};
  int n = 0;
  for (const auto& clock : clocks) {
    Bytes sensor = SensorFrame(clock);
    PutLE(sensor, 24, static_cast<int16_t>(-300 + 111 * n));
    Bytes power = PowerFrame();
    PutBE(power, 23, static_cast<int16_t>(1000 + 7 * n++));
    frames.push_back(sensor);
    frames.push_back(power);
  }
  Bytes capture;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Bytes part = Concat({Kiss(TimestampFrame(StampAt(static_cast<int64_t>(i)))), Kiss(frames[i])});
    capture.insert(capture.end(), part.begin(), part.end());
  }
  return capture;
}

class VisibleCsvTest : public ArchiveFixture {};

TEST_F(VisibleCsvTest, TheSessionsRecordsInViewAreWrittenAsTheArchiveExportsThem) {
  struct Case {
    RegionalForms forms;
    std::vector<int> channels;
    plot::TimeRange view;
  };
  const Case cases[] = {
      {RegionalForms(), {}, {kStart - 10.0, kStart + 100.0}},
      {RegionalForms("%d.%m.%Y", "%H:%M:%S", ','), {0, 12}, {kStart + 1.0, kStart + 6.5}},
      {RegionalForms("%m/%d/%Y", "%I:%M:%S %p", '.'), {3}, {kStart - 0.5, kStart + 8.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forms.ShortDatePattern());
    forms = c.forms;
    TelemetryState state;
    Add(Capture(), "a.kss", state);
    archive::ExportRequest request;
    request.range = {static_cast<int64_t>(std::ceil(c.view.begin)), static_cast<int64_t>(std::floor(c.view.end))};
    request.channels = c.channels;
    std::string exported;
    long long records = 0;
    ASSERT_TRUE(archive::ExportFrames(*store, request, [&](std::string_view text) {
      exported += text;
      return true;
    }, records).ok());
    EXPECT_EQ(plot::VisibleRecordsCsv(state, c.forms, c.channels, c.view), exported);
    // The on-board times were read back, the midnight one too.
    EXPECT_NE(exported.find(",sensor,2016-04-04T00:00:00"), std::string::npos) << exported;
  }
}

TEST(ObcInstant, OnlyATextTheFormsWriteForThatInstantReadsBack) {
  const RegionalForms dotted("%d.%m.%Y", "%H:%M:%S", ',');
  const RegionalForms iso;
  struct Case {
    const RegionalForms& forms;
    std::string text;
    std::optional<int64_t> instant;
  };
  const Case cases[] = {
      {dotted, "03.04.2016 14:05:09", kStart + 309},
      {dotted, "04.04.2016", kStart + 10 * 3600},  // midnight: the date alone
      {dotted, "4.4.2016", std::nullopt},           // not how these forms write it
      {dotted, "31.02.2016 14:05:09", std::nullopt},
      {iso, "2016-04-03 14:05:09", kStart + 309},
      {iso, iso.GeneralDateText(std::nullopt), std::nullopt},  // an unset clock
      {iso, "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(plot::ObcInstant(c.text, c.forms), c.instant) << c.text;
}

}  // namespace
}  // namespace kestavon::test
