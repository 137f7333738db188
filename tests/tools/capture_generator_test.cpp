/*
 * Tests the capture generator by decoding what it writes with the program's own readers: KISS
 * bytes go through KissStreamReader and log text through ReadServerLogText, each into a fresh
 * TelemetryState. The checks compare one simulated pass written both ways and bound every
 * channel's decoded values. They also look for unset clocks and KISS escapes, count frames and
 * bytes against the options asked for, and require the output to be fixed for a seed and equal to
 * the committed samples. Every helper builds its own state, so the tests share nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture/kiss_reader.h"
#include "capture/server_log_reader.h"
#include "decode/channel_table.h"
#include "generator/capture_writers.h"
#include "generator/pass_simulator.h"

namespace kestavon::gen {
namespace {

// The decoder is built on this struct's own state and forms; callers get the struct through a
// unique_ptr and never copy or move it.
struct Decoded {
  std::unique_ptr<TelemetryState> state = std::make_unique<TelemetryState>();
  RegionalForms forms;
  FrameDecoder ctx{*state, forms};
};

std::unique_ptr<Decoded> DecodeKiss(const std::string& bytes) {
  auto decoded = std::make_unique<Decoded>();
  KissStreamReader reader(decoded->ctx);
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  reader.Feed(data);
  reader.Finish();
  return decoded;
}

std::unique_ptr<Decoded> DecodeLog(const std::string& text) {
  auto decoded = std::make_unique<Decoded>();
  ReadServerLogText(text, decoded->ctx);
  return decoded;
}

std::string Kiss(const CaptureOptions& options) {
  std::ostringstream out;
  WriteKissCapture(out, options);
  return out.str();
}

std::string Log(const CaptureOptions& options) {
  std::ostringstream out;
  WriteServerLog(out, options);
  return out.str();
}

// The same ticks written both ways, by hand from the simulator's frames.
struct BothWays {
  std::string kiss;
  std::string log;
};

// Each tick becomes one KISS frame of byte 9 followed by the tick's first receive time, then every
// frame of the tick KISS-framed; the log gets one line per frame, stamped with that frame's own
// receive time.
BothWays SimulateBothWays(uint64_t seed, int ticks) {
  BothWays both;
  PassSimulator pass(seed);
  for (int i = 0; i < ticks; ++i) {
    const std::vector<ReceivedFrame> tick = pass.NextTick();
    std::vector<uint8_t> stamp{9};
    stamp.insert(stamp.end(), tick.front().rxTime.begin(), tick.front().rxTime.end());
    for (uint8_t byte : KissFrame(stamp)) both.kiss += static_cast<char>(byte);
    for (const ReceivedFrame& frame : tick) {
      for (uint8_t byte : KissFrame(frame.bytes)) both.kiss += static_cast<char>(byte);
      both.log += LogLine(frame.rxTime, frame.bytes);
    }
  }
  return both;
}

TEST(CaptureGenerator, kissCaptureAndServerLogOfOnePassDecodeToTheSameRecords) {
  const BothWays both = SimulateBothWays(3, 600);  // two passes
  const auto kiss = DecodeKiss(both.kiss);
  const auto log = DecodeLog(both.log);
  const TelemetryState& k = *kiss->state;
  const TelemetryState& l = *log->state;
  // 600 ticks give 600 sensor records and 300 power records; these are asserted first, so the
  // record loops below cover that many.
  ASSERT_EQ(k.SensorCount, 600);
  ASSERT_EQ(k.PowerCountValue(), 300);
  EXPECT_EQ(l.SensorCount, k.SensorCount);
  EXPECT_EQ(l.PowerCount, k.PowerCount);
  EXPECT_EQ(l.BeaconText, k.BeaconText);
  // Records are numbered from 1, and each index is streamed into the failure message to show which
  // one differs.
  for (int n = 1; n <= k.SensorCount; ++n) {
    EXPECT_EQ(l.SensorRecs.at(n).RxTime, k.SensorRecs.at(n).RxTime) << n;
    EXPECT_EQ(l.SensorRecs.at(n).Values, k.SensorRecs.at(n).Values) << n;
  }
  for (int n = 1; n <= k.PowerCountValue(); ++n) {
    EXPECT_EQ(l.PowerRecs.at(n).ObcTime, k.PowerRecs.at(n).ObcTime) << n;
    EXPECT_EQ(l.PowerRecs.at(n).Values, k.PowerRecs.at(n).Values) << n;
  }
}

// What a healthy satellite sends: a wrong byte position, byte order or
// calibration lands far outside these bounds.
struct ChannelRange {
  int channel;
  double low;
  double high;
};

// Twenty-four channels, 0 to 23, each with the lowest and highest value its decoded readings may
// take.
constexpr ChannelRange kPlausible[] = {
    {0, 1.0, 3.0},      {1, -2.0, -0.5},    {2, 0.0, 1.0},      // Gyro, deg/s
    {3, -0.5, 0.5},     {4, -0.5, 0.5},     {5, 0.0, 0.5},      // Magn
    {6, -0.2, 0.2},     {7, -0.2, 0.2},     {8, -0.2, 0.2},     // Accel
    {9, 15, 40},        {10, 20, 45},                           // CPU, FPGA temperature
    {11, 80, 140},      {12, 3250, 3350},                       // Abacus current, volt
    {13, 0, 5.5},       {14, -5, 180},      {15, -5, 180},      // Panel X volt, +X, -X current
    {16, 0, 5.5},       {17, -5, 180},      {18, -5, 180},      // Panel Y volt, +Y, -Y current
    {19, 240, 310},     {20, 65, 105},                          // Bat bus, 5V current
    {21, -200, 100},    {22, 7.4, 8.0},     {23, 10, 22},       // Bat current, volt, temperature
};

TEST(CaptureGenerator, everyChannelStaysInItsPlausibleRangeAndTakesSeveralValues) {
  const auto decoded = DecodeKiss(Kiss({.seed = 5, .frames = 9000}));
  const TelemetryState& s = *decoded->state;
  ASSERT_GT(s.SensorCount, 3000);
  for (const ChannelRange& range : kPlausible) {
    SCOPED_TRACE(std::string(Channel(range.channel).caption));
    std::vector<double> values;
    for (int n = 1; n <= CountOf(s, range.channel); ++n) {
      if (ListOf(s, range.channel).at(n).ObcTime.empty()) continue;  // clock not set: no values
      values.push_back(ChannelValue(s, range.channel, n));
    }
    ASSERT_FALSE(values.empty());
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    EXPECT_GE(*low, range.low);
    EXPECT_LE(*high, range.high);
    // The lowest value must be strictly below the highest, so a channel that stays at one value
    // fails however well it fits its range.
    EXPECT_LT(*low, *high);
  }
}

TEST(CaptureGenerator, aFewSensorFramesCarryAClockThatIsNotSet) {
  const auto decoded = DecodeKiss(Kiss({.seed = 5, .frames = 2000}));
  const TelemetryState& s = *decoded->state;
  int unset = 0;
  for (int n = 1; n <= s.SensorCount; ++n) unset += s.SensorRecs.at(n).ObcTime.empty() ? 1 : 0;
  EXPECT_GE(unset, 1);
  // unset * 100 <= SensorCount allows at most one unset clock in a hundred records.
  EXPECT_LE(unset * 100, s.SensorCount);
}

TEST(CaptureGenerator, streamsHoldEscapedBytes) {
  const std::string kiss = Kiss({.seed = 1, .frames = 400});
  // DB DC and DB DD are the KISS escapes for FEND and FESC, so both must show up in the stream.
  EXPECT_NE(kiss.find("\xDB\xDC"), std::string::npos);
  EXPECT_NE(kiss.find("\xDB\xDD"), std::string::npos);
  // In a log the escape groups stand at byte boundaries after the separator.
  const std::string log = Log({.seed = 1, .frames = 400});
  std::istringstream lines(log);
  int escapes = 0;
  for (std::string line; std::getline(lines, line);) {
    // Groups start at 20, right after the 19-character stamp and its separator, and move on by two
    // characters so each one begins on a byte.
    for (size_t at = 20; at + 4 <= line.size(); at += 2) {
      const std::string group = line.substr(at, 4);
      escapes += (group == "DBDC" || group == "DBDD") ? 1 : 0;
    }
  }
  EXPECT_GT(escapes, 0);
}

struct SizeCase {
  const char* name;
  bool kiss;
  CaptureOptions options;
};

// Shows a case by its name in gtest's messages.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class CaptureSize : public testing::TestWithParam<SizeCase> {};

TEST_P(CaptureSize, holdsTheFramesAskedForAndReachesTheBytesAskedFor) {
  const SizeCase& c = GetParam();
  const std::string file = c.kiss ? Kiss(c.options) : Log(c.options);
  // FEND appears only as a delimiter, two per frame; a log has a line per frame.
  const auto frames = c.kiss ? std::count(file.begin(), file.end(), '\xC0') / 2
                             : std::count(file.begin(), file.end(), '\n');
  // frames 0 with minBytes asks for a size instead of a count: the file must reach at least
  // minBytes and stop less than 2000 bytes past it.
  if (c.options.minBytes == 0) {
    EXPECT_EQ(frames, c.options.frames);
  } else {
    EXPECT_GE(static_cast<int64_t>(file.size()), c.options.minBytes);
    EXPECT_LT(static_cast<int64_t>(file.size()), c.options.minBytes + 2000);  // within a tick
  }
}

// The lambda names each instance after its case, so a listing shows kiss_by_bytes and not an
// index.
INSTANTIATE_TEST_SUITE_P(
    Options, CaptureSize,
    testing::Values(SizeCase{"kiss_one_frame", true, {.seed = 1, .frames = 1}},
                    SizeCase{"kiss_401_frames", true, {.seed = 1, .frames = 401}},
                    SizeCase{"kiss_by_bytes", true, {.seed = 1, .frames = 0, .minBytes = 200000}},
                    SizeCase{"log_one_line", false, {.seed = 1, .frames = 1}},
                    SizeCase{"log_401_lines", false, {.seed = 1, .frames = 401}},
                    SizeCase{"log_by_bytes", false, {.seed = 1, .frames = 0, .minBytes = 200000}}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// Two calls with seed 9 must match byte for byte, so the output depends on nothing but the
// options.
TEST(CaptureGenerator, aSeedAlwaysGivesTheSameCaptureAndAnotherSeedAnotherOne) {
  EXPECT_EQ(Kiss({.seed = 9, .frames = 300}), Kiss({.seed = 9, .frames = 300}));
  EXPECT_NE(Kiss({.seed = 9, .frames = 300}), Kiss({.seed = 10, .frames = 300}));
}

// Reads the file whole as bytes; a file that cannot be opened gives an empty string, which fails
// the comparison.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The commands in docs/development.md regenerate the committed samples byte
// for byte.
TEST(CaptureGenerator, committedSamplesAreWhatTheGeneratorWrites) {
  // pass1.kss is the KISS capture of seed 1 with 400 frames, and day1.log is the server log of
  // seed 2 with 400 lines.
  EXPECT_EQ(FileText(KESTAVON_SOURCE_DIR "/samples/pass1.kss"), Kiss({.seed = 1, .frames = 400}));
  EXPECT_EQ(FileText(KESTAVON_SOURCE_DIR "/samples/day1.log"), Log({.seed = 2, .frames = 400}));
}

}  // namespace
}  // namespace kestavon::gen
