// Limits over full record lists: what a load pays to evaluate them, and what
// a channel switch pays to colour the chart's bars.
//   build/bench/limits_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_home.h"
#include "limits/limits_evaluation.h"

namespace kestavon {
namespace {

// Both lists full, every channel swinging through its bounds now and then.
const TelemetryState& FullState() {
  static const TelemetryState state = [] {
    TelemetryState s;
    for (int n = 1; n <= kRecordCapacity; ++n) {
      TlmRecord& sensor = s.SensorRecs.slot(n);
      TlmRecord& power = s.PowerRecs.slot(n);
      for (size_t slot = 0; slot < kChannelCount; ++slot) {
        const double swing = 120 * std::sin(n * 0.01 + static_cast<double>(slot));
        if (slot <= 10) sensor.Values[slot] = swing;
        if (slot <= 12) power.Values[slot] = swing;
      }
    }
    s.SensorCount = kRecordCapacity;
    s.PowerCount = kRecordCapacity;
    return s;
  }();
  return state;
}

LimitsTable EveryChannel(double yellow, double red) {
  LimitsTable table;
  for (auto& entry : table) entry = ChannelLimits{-red, -yellow, yellow, red, 2};
  return table;
}

// A load: all 24 channels over 2 x 10000 records.
void EvaluateLoad(benchmark::State& run, const LimitsTable& table) {
  const TelemetryState& state = FullState();
  for (auto _ : run) {
    LimitsEvaluation evaluation(table);
    evaluation.Update(state);
    benchmark::DoNotOptimize(evaluation.Summary(23));
  }
}
// The worst case: every channel out of limits nearly half the time, four
// alarms a swing.
void BM_EvaluateLoadOftenOut(benchmark::State& run) { EvaluateLoad(run, EveryChannel(90, 110)); }
// The usual case: healthy telemetry, every record green.
void BM_EvaluateLoadAllGreen(benchmark::State& run) { EvaluateLoad(run, EveryChannel(150, 200)); }
BENCHMARK(BM_EvaluateLoadOftenOut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateLoadAllGreen)->Unit(benchmark::kMicrosecond);

// The adversary: every channel's state drawn at random record by record,
// as noise around a bound gives, on all 24 channels at once. Runs of one or
// two records leave only the record-by-record walk, and about 15000 alarms
// rise, each an event stored.
const TelemetryState& NoisyState() {
  static const TelemetryState state = [] {
    TelemetryState s;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-130, 130);
    for (int n = 1; n <= kRecordCapacity; ++n) {
      for (size_t slot = 0; slot < kChannelCount; ++slot) {
        if (slot <= 10) s.SensorRecs.slot(n).Values[slot] = noise(random);
        if (slot <= 12) s.PowerRecs.slot(n).Values[slot] = noise(random);
      }
    }
    s.SensorCount = kRecordCapacity;
    s.PowerCount = kRecordCapacity;
    return s;
  }();
  return state;
}
void BM_EvaluateLoadNoisy(benchmark::State& run) {
  const LimitsTable table = EveryChannel(90, 110);
  for (auto _ : run) {
    LimitsEvaluation evaluation(table);
    evaluation.Update(NoisyState());
    benchmark::DoNotOptimize(evaluation.Summary(23));
  }
}
BENCHMARK(BM_EvaluateLoadNoisy)->Unit(benchmark::kMicrosecond);

// A channel switch gathers the channel's values for the chart; with limits
// it also takes each value's state for its bar colour. The two side by side.
void ChannelSwitch(benchmark::State& run, bool withLimits) {
  const TelemetryState& state = FullState();
  const LevelTest test(ChannelLimits{-110, -90, 90, 110, 2});
  std::vector<double> values(kRecordCapacity);
  std::vector<LimitLevel> levels(kRecordCapacity);
  int channel = 0;
  for (auto _ : run) {
    channel = (channel + 5) % kChannelCount;
    const RecordList& list = ListOf(state, channel);
    const size_t slot = static_cast<size_t>(Channel(channel).slot);
    for (int n = 1; n <= kRecordCapacity; ++n) values[static_cast<size_t>(n - 1)] = list.at(n).Values[slot];
    if (withLimits) {
      for (size_t i = 0; i < values.size(); ++i) levels[i] = test(values[i]);
    }
    benchmark::DoNotOptimize(values.data());
    benchmark::DoNotOptimize(levels.data());
  }
}
void BM_ChannelSwitchValues(benchmark::State& run) { ChannelSwitch(run, false); }
void BM_ChannelSwitchValuesAndStates(benchmark::State& run) { ChannelSwitch(run, true); }
BENCHMARK(BM_ChannelSwitchValues)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChannelSwitchValuesAndStates)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestavon

// Google Benchmark owns main: the home is made before it runs.
const kestavon::bench::OwnHome ownHome;

BENCHMARK_MAIN();
