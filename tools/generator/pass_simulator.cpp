/*
 * Generates a deterministic stream of simulated received frames: every random choice, from filler
 * bytes to noise and pass gaps, comes from one generator state seeded once, so the same seed and
 * the same calls give the same bytes. Each NextTick builds the frames for one step of a simulated
 * clock and jumps the clock ahead between passes: 300-second passes of two-second ticks, or in
 * mission mode 600-second passes of one frame per second. The frame builders work from an orbit
 * time t through sunlight and spin terms. They invert each calibration into raw counts and place
 * these at fixed 1-based byte positions after a shared header.
 */
#include "generator/pass_simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "decode/frame_decoder.h"

namespace kestavon::gen {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int64_t kTickSeconds = 2;
constexpr int64_t kPassSeconds = 300;
constexpr int64_t kOrbitSeconds = 5700;
// Added to the seconds since the first pass to give the orbit time t, so every file starts at the
// same point of the orbit whatever the seed.
constexpr int64_t kFirstPassOrbitTime = 1420;
constexpr size_t kOtherLength = 60;  // a frame of no telemetry kind

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so the leap day falls at the end of a year, and are grouped in
  // eras of 400 years; the era division rounds toward minus infinity for negative years.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year, month, day, hour, minute, second;
};

Civil CivilFromSeconds(int64_t seconds) {
  // Floor division holds for negative seconds as well: −1 gives day −1 and inDay 86399, that is
  // 23:59:59.
  const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const int64_t inDay = seconds - days * 86400;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (month <= 2), month, day, inDay / 3600, inDay / 60 % 60, inDay % 60};
}

// A calibrated value back to the raw count the satellite would send, for a
// conversion value = raw * gain + offset.
int16_t RawFor(double value, double gain, double offset = 0) {
  // Inverts value = raw * gain + offset and rounds: a gyro rate of 2.0 with gain 0.00875 gives
  // 228.57, sent as 229. Values outside the int16 range are pinned to its limits.
  const double raw = std::round((value - offset) / gain);
  return static_cast<int16_t>(std::clamp(raw, -32768.0, 32767.0));
}

// `position` is 1-based, with the KISS command byte at index 0: PutLE(frame, 24, v) writes the low
// byte to index 23 and the high byte to index 24.
void PutLE(std::vector<uint8_t>& frame, size_t position, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  frame[position - 1] = static_cast<uint8_t>(bits & 0xFF);
  frame[position] = static_cast<uint8_t>(bits >> 8);
}

void PutBE(std::vector<uint8_t>& frame, size_t position, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  frame[position - 1] = static_cast<uint8_t>(bits >> 8);
  frame[position] = static_cast<uint8_t>(bits & 0xFF);
}

// Positions 2..17: a link-layer address header (destination "CQ", source
// "KSTV1", each character shifted left by one), control and protocol bytes.
void PutHeader(std::vector<uint8_t>& frame) {
  static constexpr char kAddresses[] = "CQ    KSTV1 ";
  // Starts at index 1, leaving index 0 for the command byte, and writes 16 bytes, indices 1 to 16,
  // so telemetry can begin at index 17.
  size_t at = 1;
  for (int i = 0; i < 6; ++i) frame[at++] = static_cast<uint8_t>(kAddresses[i] << 1);
  frame[at++] = 0x60;
  for (int i = 6; i < 12; ++i) frame[at++] = static_cast<uint8_t>(kAddresses[i] << 1);
  frame[at++] = 0x61;
  frame[at++] = 0x03;
  frame[at++] = 0xF0;
}

// How much sunlight the panels get at a point of the orbit: 1 in the sun, 0
// in the earth's shadow, with a short penumbra between.
double Sunlight(double t) {
  const double c = std::cos(kTwoPi * t / kOrbitSeconds);
  // 1 while cos ≥ −0.2, 0 once cos ≤ −0.35, linear between. At t = 1420, where the first pass
  // starts, cos is about 0 and sunlight is 1; at that pass's last tick, t = 1718, it is about 0.2.
  return std::clamp((c + 0.35) / 0.15, 0.0, 1.0);
}

}  // namespace

std::string TimeText(int64_t secondsSinceEpoch) {
  const Civil c = CivilFromSeconds(secondsSinceEpoch);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                static_cast<long long>(c.year), static_cast<long long>(c.month),
                static_cast<long long>(c.day), static_cast<long long>(c.hour),
                static_cast<long long>(c.minute), static_cast<long long>(c.second));
  return text;
}

PassSimulator::PassSimulator(uint64_t seed, bool mission) : random_(seed), mission_(mission) {
  // A fixed day at 06:00 plus seed % 60 whole minutes, so seeds 1 and 61 both begin at 06:01; the
  // first pass starts there.
  clock_ = DaysFromCivil(2026, 5, 1) * 86400 + 6 * 3600 + static_cast<int64_t>(seed % 60) * 60;
  passStart_ = clock_;
  firstPass_ = clock_;
  // Each phase lies in [0, 6.283), about one turn; they are drawn here, so they are the first
  // numbers of the seed's sequence.
  for (double& phase : spinPhase_) phase = static_cast<double>(Random() % 6283) / 1000.0;
}

// Every call advances random_, so adding, removing or reordering a draw anywhere changes every
// later value for the same seed.
uint64_t PassSimulator::Random() {
  // splitmix64: the same numbers for a seed everywhere.
  uint64_t z = (random_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double PassSimulator::Noise(double amplitude) {
  // The top 53 bits divided by 2^53, so each value is an exact double; then scaled to [−amplitude,
  // amplitude).
  const double unit = static_cast<double>(Random() >> 11) / 9007199254740992.0;  // [0, 1)
  return (2 * unit - 1) * amplitude;
}

void PassSimulator::FillHousekeeping(std::vector<uint8_t>& frame, size_t from) {
  // Positions the decoder does not read carry other subsystems' data, which
  // looks random and now and then holds the KISS special bytes.
  for (size_t i = from; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(Random() >> 56);
}

std::vector<uint8_t> PassSimulator::SensorFrame(double t) {
  std::vector<uint8_t> frame(kSensorFrameLen, 0);
  PutHeader(frame);
  // Filler starts at index 45, just past the last telemetry byte, which PutLE at position 44
  // writes.
  FillHousekeeping(frame, 45);
  const Civil obc = CivilFromSeconds(clock_ - 1);  // the on-board clock runs a second behind
  // The 250th sensor frame, and every 250th after it (sequence_ 249, 499, …), keeps zero date
  // bytes.
  if (sequence_ % 250 != 249) {
    frame[17] = static_cast<uint8_t>(obc.year - 2000);
    frame[18] = static_cast<uint8_t>(obc.month);
    frame[19] = static_cast<uint8_t>(obc.day);
    frame[20] = static_cast<uint8_t>(obc.hour);
    frame[21] = static_cast<uint8_t>(obc.minute);
    frame[22] = static_cast<uint8_t>(obc.second);
  }
  const double spin = kTwoPi * t / 180 + spinPhase_[0];
  const double nutation = kTwoPi * t / 530 + spinPhase_[1];
  const double orbit = kTwoPi * t / kOrbitSeconds;
  const double sun = Sunlight(t);

  const double gyro[3] = {2.0 + 0.3 * std::sin(kTwoPi * t / 400 + spinPhase_[2]),
                          -1.2 + 0.2 * std::sin(nutation), 0.5 + 0.2 * std::cos(nutation)};
  const double magnet[3] = {0.35 * std::cos(spin), 0.35 * std::sin(spin) * std::cos(orbit),
                            0.25 + 0.1 * std::sin(orbit)};
  const double accel[3] = {0.03 * std::sin(spin), 0.03 * std::cos(spin), 0.01 * std::sin(nutation)};
  const double cpuTemp = 22 + 8 * sun + 1.5 * std::sin(kTwoPi * t / 900);

  // Nine values at positions 24 to 40 in steps of two, three per group; `at` ends at 42, where the
  // two temperatures go.
  size_t at = 24;
  for (double v : gyro) PutLE(frame, at, RawFor(v + Noise(0.02), 0.00875)), at += 2;
  for (double v : magnet) PutLE(frame, at, RawFor(v + Noise(0.002), 1.0 / 1370)), at += 2;
  for (double v : accel) PutLE(frame, at, RawFor(v + Noise(0.02), 0.0039 * 9.8)), at += 2;
  PutLE(frame, 42, RawFor(cpuTemp + Noise(0.1), 1.0 / 16));
  PutLE(frame, 44, RawFor(cpuTemp + 5 + Noise(0.1), 1.0 / 16));
  return frame;
}

std::vector<uint8_t> PassSimulator::PowerFrame(double t) {
  std::vector<uint8_t> frame(kPowerFrameLen, 0);
  PutHeader(frame);
  // The filler is written first, so the telemetry written below replaces it at its positions.
  FillHousekeeping(frame, 17);
  const double spin = kTwoPi * t / 180 + spinPhase_[0];
  const double sun = Sunlight(t);
  const double panelVolt = 4.2 * sun;
  const double c = std::cos(spin);
  const double s = std::sin(spin);
  const double panelCurrent[4] = {160 * sun * std::max(0.0, c), 160 * sun * std::max(0.0, -c),
                                  160 * sun * std::max(0.0, s), 160 * sun * std::max(0.0, -s)};
  const double busCurrent = 260 + 30 * sun + Noise(5);
  const double batteryCurrent = 260 * sun - 180 + Noise(4);  // charging in the sun
  const double batteryVolt = 7.6 + 0.25 * sun + 0.05 * std::sin(kTwoPi * t / kOrbitSeconds);

  constexpr double kPanelVoltGain = -0.021668284, kPanelVoltOffset = 25.06218798;
  constexpr double kPanelCurrGain = -2.7153, kPanelCurrOffset = 2146.46466;
  constexpr double kBusGain = -6.788313, kBusOffset = 5366.1616;
  // Each line draws its Noise in turn, so the order of these writes is part of the output for a
  // seed.
  PutBE(frame, 23, RawFor(110 + 15 * std::sin(kTwoPi * t / 300) + Noise(2), 2500.0 / 16384));
  PutBE(frame, 25, RawFor(3300 + Noise(5), 3300.0 / 4096));
  PutBE(frame, 40, RawFor(panelVolt * (0.8 + 0.2 * std::abs(c)) + 0.05 + Noise(0.02), kPanelVoltGain, kPanelVoltOffset));
  PutBE(frame, 34, RawFor(panelVolt * (0.8 + 0.2 * std::abs(s)) + 0.05 + Noise(0.02), kPanelVoltGain, kPanelVoltOffset));
  PutBE(frame, 54, RawFor(panelCurrent[0] + Noise(1), kPanelCurrGain, kPanelCurrOffset));
  PutBE(frame, 42, RawFor(panelCurrent[1] + Noise(1), kPanelCurrGain, kPanelCurrOffset));
  PutBE(frame, 30, RawFor(panelCurrent[2] + Noise(1), kPanelCurrGain, kPanelCurrOffset));
  PutBE(frame, 36, RawFor(panelCurrent[3] + Noise(1), kPanelCurrGain, kPanelCurrOffset));
  PutBE(frame, 80, RawFor(busCurrent, kBusGain, kBusOffset));
  PutBE(frame, 82, RawFor(85 + 10 * std::sin(kTwoPi * t / 120) + Noise(2), kBusGain, kBusOffset));
  PutBE(frame, 96, RawFor(batteryCurrent, -3.498714562, 3180.861672));
  PutBE(frame, 100, RawFor(batteryVolt + Noise(0.005), -0.01222499, 10.36117893));
  PutBE(frame, 112, RawFor(14 + 5 * sun + Noise(0.2), -0.163, 110.7));
  return frame;
}

std::vector<uint8_t> PassSimulator::BeaconFrame(double t) {
  // Filled with spaces, so text shorter than the frame is padded; index 0 is then set back to
  // command byte 0.
  std::vector<uint8_t> frame(kBeaconFrameLen, ' ');
  frame[0] = 0;
  PutHeader(frame);
  const double sun = Sunlight(t);
  const int temperature = static_cast<int>(std::lround(14 + 5 * sun));
  char text[64];
  // 22 characters, the degree sign as the capture's single byte 0xB0.
  std::snprintf(text, sizeof text, "KSTV1 %s %.2fV %+03d\xB0" "C", sun > 0.5 ? "SUN" : "ECL",
                7.6 + 0.25 * sun, temperature);
  // Copies from index 17 up to the NUL or the frame's end. The literal above is split after \xB0
  // because a hex escape would otherwise take the C as one of its digits.
  for (size_t i = 0; text[i] != '\0' && 17 + i < frame.size(); ++i) frame[17 + i] = static_cast<uint8_t>(text[i]);
  return frame;
}

std::vector<uint8_t> PassSimulator::OtherFrame() {
  std::vector<uint8_t> frame(kOtherLength, 0);
  PutHeader(frame);
  FillHousekeeping(frame, 17);
  return frame;
}

std::vector<ReceivedFrame> PassSimulator::NextMissionTick() {
  constexpr int64_t kMissionPassSeconds = 600;
  if (clock_ - passStart_ >= kMissionPassSeconds) {
    // The next pass starts 4800 to 5999 seconds after this one started, and the clock jumps there.
    passStart_ += kOrbitSeconds - 900 + static_cast<int64_t>(Random() % 1200);
    clock_ = passStart_;
  }
  // Wraps after a thousand whole orbits, so the orbit angle and sunlight carry on unchanged across
  // the wrap.
  const double t = static_cast<double>((clock_ - firstPass_ + kFirstPassOrbitTime) % (kOrbitSeconds * 1000));
  std::vector<ReceivedFrame> frames;
  // Five sensor, four power and one beacon frame per ten seconds; here too sequence_ counts only
  // sensor frames.
  static constexpr FrameKind kPattern[10] = {FrameKind::Sensor, FrameKind::Power, FrameKind::Sensor,
                                             FrameKind::Power,  FrameKind::Sensor, FrameKind::Power,
                                             FrameKind::Sensor, FrameKind::Power,  FrameKind::Sensor,
                                             FrameKind::Beacon};
  const FrameKind kind = kPattern[tick_ % 10];
  const std::string rxTime = TimeText(clock_);
  if (kind == FrameKind::Sensor) {
    frames.push_back({rxTime, kind, SensorFrame(t)});
    ++sequence_;
  } else if (kind == FrameKind::Power) {
    frames.push_back({rxTime, kind, PowerFrame(t)});
  } else {
    frames.push_back({rxTime, kind, BeaconFrame(t)});
  }
  ++tick_;
  clock_ += 1;
  return frames;
}

std::vector<ReceivedFrame> PassSimulator::NextTick() {
  if (mission_) return NextMissionTick();
  if (clock_ - passStart_ >= kPassSeconds) {
    // Out of sight until the next pass, about an orbit later.
    passStart_ += kOrbitSeconds - 900 + static_cast<int64_t>(Random() % 1200);
    clock_ = passStart_;
  }
  const std::string rxTime = TimeText(clock_);
  // Seconds into the orbit, counted so that the first pass sees the satellite
  // in the sun for about three minutes and then going into the shadow.
  const double t = static_cast<double>((clock_ - firstPass_ + kFirstPassOrbitTime) % (kOrbitSeconds * 1000));
  std::vector<ReceivedFrame> frames;
  frames.push_back({rxTime, FrameKind::Sensor, SensorFrame(t)});
  ++sequence_;
  // Tick 0 gives sensor and beacon frames, tick 1 sensor and power, tick 5 sensor, power and
  // other. Thirty ticks give 30 sensor, 15 power, 3 other and 2 beacon frames. tick_ runs on
  // across passes.
  if (tick_ % 2 == 1) frames.push_back({rxTime, FrameKind::Power, PowerFrame(t)});
  if (tick_ % 10 == 5) frames.push_back({rxTime, FrameKind::Other, OtherFrame()});
  if (tick_ % 15 == 0) frames.push_back({rxTime, FrameKind::Beacon, BeaconFrame(t)});
  ++tick_;
  clock_ += kTickSeconds;
  return frames;
}

}  // namespace kestavon::gen
