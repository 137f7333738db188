#include "plot/visible_csv.h"

#include <gtest/gtest.h>

namespace kestavon::plot {
namespace {

TEST(VisibleCsvLines, MergesTheSeriesInTimeOrderWithinTheView) {
  const PlotSeries gyro(0, {{100, 1.75, 1}, {160, -0.125, 2}, {220, 3, 3}}, 0);
  const PlotSeries volt(12, {{100, 3300.5, 1}, {130, 3301, 2}, {400, 1, 3}}, 0);
  const std::vector<std::string> lines =
      VisibleCsvLines({{&gyro, "Gyro X", "d/s"}, {&volt, "Abacus Volt", "V"}}, {100, 220});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "RxTime;Channel;Caption;Unit;Value",
                       "1970-01-01 00:01:40;0;Gyro X;d/s;1.75",
                       "1970-01-01 00:01:40;12;Abacus Volt;V;3300.5",
                       "1970-01-01 00:02:10;12;Abacus Volt;V;3301",
                       "1970-01-01 00:02:40;0;Gyro X;d/s;-0.125",
                       "1970-01-01 00:03:40;0;Gyro X;d/s;3",
                   }));
  EXPECT_EQ(VisibleCsvLines({{&gyro, "Gyro X", "d/s"}}, {500, 600}).size(), 1u);
}

}  // namespace
}  // namespace kestavon::plot
