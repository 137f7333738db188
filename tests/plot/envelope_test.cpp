/*
 * Checks plot::Envelope against ScanEnvelope, a direct per-point scan of the same series, at many
 * zooms, and separately checks that single-point extremes survive any column count and that a long
 * gap starts a new run. Passes builds a seeded three-pass series with one spike and one trough for
 * these checks.
 */
#include "plot/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace kestavon::plot {
namespace {

// The envelope a plain scan gives: every point in view into its column,
// a new run wherever a pass starts.
std::vector<EnvelopeRun> ScanEnvelope(const PlotSeries& series, TimeRange view, int columns) {
  std::vector<EnvelopeRun> runs;
  // Seconds per column; a point's column is its offset from view.begin divided by this.
  const double perColumn = view.width() / columns;
  const auto& t = series.times();
  const auto& v = series.values();
  bool startRun = true;
  for (size_t i = 0; i < t.size(); ++i) {
    // Points outside the view add nothing, but the gap test below still compares each in-view
    // point with the point before it, even if that one lies outside the view.
    if (t[i] < view.begin || t[i] > view.end) continue;
    if (i > 0 && t[i] - t[i - 1] > kPassBreakSeconds) startRun = true;
    // The clamp puts a point exactly at view.end into the last column: in a view from 0 to 1400
    // with 1400 columns, t = 1400 gives 1400, clamped to 1399.
    const int x = std::clamp(static_cast<int>(std::floor((t[i] - view.begin) / perColumn)), 0, columns - 1);
    if (startRun) runs.emplace_back();
    startRun = false;
    EnvelopeRun& run = runs.back();
    if (run.empty() || run.back().x != x) {
      // A new column starts with the point's value in all four value fields; later points in the
      // same column update only min, max and last.
      run.push_back({x, v[i], v[i], v[i], v[i]});
    } else {
      run.back().min = std::min(run.back().min, v[i]);
      run.back().max = std::max(run.back().max, v[i]);
      run.back().last = v[i];
    }
  }
  return runs;
}

PlotSeries Passes(unsigned seed) {
  // Three passes of points every 2 to 10 s, an hour apart, with spikes.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> step(2, 10), value(-5, 5);
  std::vector<SeriesPoint> points;
  for (int pass = 0; pass < 3; ++pass) {
    // Passes start an hour apart, and each holds 300 points, so index 123 falls in the first pass
    // and 456 in the second.
    double t = 1459692000.0 + pass * 3600;
    for (int i = 0; i < 300; ++i, t += step(random)) points.push_back({t, value(random), 0});
  }
  points[123].value = 900;   // a single-point peak
  points[456].value = -900;  // and a trough
  return PlotSeries(0, std::move(points), 0);
}

TEST(Envelope, MatchesAPlainScanAtEveryZoom) {
  const PlotSeries series = Passes(1);
  const double first = series.times().front(), last = series.times().back();
  struct Case {
    const char* what;
    TimeRange view;
    int columns;
  };
  const Case cases[] = {
      {"everything, few columns", {first, last}, 50},
      {"everything, wide", {first, last}, 1600},
      {"one pass, more columns than points", {first, first + 1500}, 4000},
      {"across a pass break", {first + 2000, first + 4500}, 300},
      {"a few seconds", {first + 100, first + 130}, 800},
      {"nothing in view", {first - 1000, first - 10}, 100},
  };
  for (const Case& c : cases) {
    // For the view with nothing in it, both sides must give no runs at all.
    EXPECT_EQ(Envelope(series, c.view, c.columns), ScanEnvelope(series, c.view, c.columns)) << c.what;
  }
}

TEST(Envelope, KeepsASinglePointPeakHoweverFarOut) {
  const PlotSeries series = Passes(2);
  for (const int columns : {1, 3, 17, 200}) {
    double top = -1e9, bottom = 1e9;
    for (const EnvelopeRun& run : Envelope(series, {series.times().front(), series.times().back()}, columns)) {
      for (const EnvelopeColumn& column : run) {
        top = std::max(top, column.max);
        bottom = std::min(bottom, column.min);
      }
    }
    // Even with a single column the envelope must reach exactly 900 and -900.
    EXPECT_EQ(top, 900) << columns;
    EXPECT_EQ(bottom, -900) << columns;
  }
}

TEST(Envelope, DrawsNoLineAcrossAPassBreak) {
  // Gaps of 60, 601, 39 and 700 s: the test expects runs to break only at the 601 and 700 s gaps.
  const PlotSeries series(0, {{0, 1, 0}, {60, 2, 0}, {661, 3, 0}, {700, 4, 0}, {1400, 5, 0}}, 0);
  // One column per second, so each column index equals the point's time, except 1400, which is
  // clamped into column 1399.
  const std::vector<EnvelopeRun> runs = Envelope(series, {0, 1400}, 1400);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], (EnvelopeRun{{0, 1, 1, 1, 1}, {60, 2, 2, 2, 2}}));
  EXPECT_EQ(runs[1], (EnvelopeRun{{661, 3, 3, 3, 3}, {700, 4, 4, 4, 4}}));
  EXPECT_EQ(runs[2], (EnvelopeRun{{1399, 5, 5, 5, 5}}));
}

}  // namespace
}  // namespace kestavon::plot
