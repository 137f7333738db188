// A simulated satellite pass for sample and benchmark captures: what a ground
// station receives, frame by frame, while the satellite flies over it again
// and again. Deterministic for a seed on every platform (own random numbers,
// own calendar arithmetic).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestavon::gen {

enum class FrameKind { Sensor, Power, Beacon, Other };

// One received frame: the receive time as the ground station writes it
// ("YYYY-MM-DD HH:MM:SS") and the frame with its KISS command byte first,
// before any escaping.
struct ReceivedFrame {
  std::string rxTime;
  FrameKind kind;
  std::vector<uint8_t> bytes;
};

// Receive times advance by two seconds per tick during a pass of five minutes;
// the next pass starts about one orbit (95 minutes) later. Each tick brings a
// sensor frame; every second tick a power frame, every tenth a frame of no
// telemetry kind and every fifteenth a beacon. Values vary smoothly with the
// spin and the orbit (sunlight, eclipse) plus a little noise; about one sensor
// frame in 250 carries an on-board clock that is not set (all zero).
//
// A mission simulation (`mission`) gives one data frame a tick, each with a
// receive time of its own a second after the last: of every ten, five sensor,
// four power frames and one beacon; a pass lasts ten minutes and the next
// starts about an orbit later, so a long capture spans months.
class PassSimulator {
 public:
  explicit PassSimulator(uint64_t seed, bool mission = false);

  // The frames of the next tick, all with the same receive time.
  std::vector<ReceivedFrame> NextTick();

 private:
  uint64_t Random();        // 64 random bits
  double Noise(double amplitude);  // uniform in [-amplitude, amplitude]
  std::vector<uint8_t> SensorFrame(double t);
  std::vector<uint8_t> PowerFrame(double t);
  std::vector<uint8_t> BeaconFrame(double t);
  std::vector<uint8_t> OtherFrame();
  void FillHousekeeping(std::vector<uint8_t>& frame, size_t from);

  std::vector<ReceivedFrame> NextMissionTick();

  uint64_t random_;
  bool mission_ = false;
  int64_t clock_;       // receive time, seconds since 1970-01-01
  int64_t passStart_;
  int64_t firstPass_;
  int64_t tick_ = 0;
  double spinPhase_[3];
  uint16_t sequence_ = 0;
};

// "YYYY-MM-DD HH:MM:SS" for seconds since 1970-01-01 (no time zone).
std::string TimeText(int64_t secondsSinceEpoch);

}  // namespace kestavon::gen
