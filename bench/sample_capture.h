// Generated captures for the window's tests and benchmarks: sensor, power,
// beacon and timestamp frames with smoothly varying fields, written as KISS
// byte streams or as server log lines. Header only, so tests and benchmarks
// share it without a library.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestavon::samples {

inline constexpr uint8_t kFend = 0xC0, kFesc = 0xDB, kTfend = 0xDC, kTfesc = 0xDD;

// Frame bytes from position 1 (the KISS command byte) on.
using Frame = std::vector<uint8_t>;

inline void PutLE(Frame& f, int position, int16_t raw) {
  f[static_cast<size_t>(position - 1)] = static_cast<uint8_t>(raw & 0xFF);
  f[static_cast<size_t>(position)] = static_cast<uint8_t>((raw >> 8) & 0xFF);
}

inline void PutBE(Frame& f, int position, int16_t raw) {
  f[static_cast<size_t>(position - 1)] = static_cast<uint8_t>((raw >> 8) & 0xFF);
  f[static_cast<size_t>(position)] = static_cast<uint8_t>(raw & 0xFF);
}

inline int16_t Wave(int i, double base, double amplitude, double period, double phase) {
  return static_cast<int16_t>(std::lround(base + amplitude * std::sin(6.283185307 * i / period + phase)));
}

// "2016-04-03 14:05:09" for `second` seconds after 2016-04-03 14:00:00.
inline std::string ReceiveTime(int second) {
  char text[32];
  const int total = 14 * 3600 + second;
  std::snprintf(text, sizeof text, "2016-04-03 %02d:%02d:%02d", (total / 3600) % 24, (total / 60) % 60,
                total % 60);
  return text;
}

// A sensor frame (117 bytes) with a valid on-board clock.
inline Frame SensorFrame(int i) {
  Frame f(117, 0);
  const int total = 14 * 3600 + i;
  f[17] = 16, f[18] = 4, f[19] = 3;  // 2016-04-03
  f[20] = static_cast<uint8_t>((total / 3600) % 24), f[21] = static_cast<uint8_t>((total / 60) % 60);
  f[22] = static_cast<uint8_t>(total % 60);
  for (int c = 0; c < 11; ++c) {
    const double base = c >= 9 ? 400 : 0;  // temperatures around 25 C
    PutLE(f, 24 + 2 * c, Wave(i, base, c >= 9 ? 40 : 900, 180 + 20 * c, c));
  }
  return f;
}

// A power frame (169 bytes); every field near a plausible working point.
inline Frame PowerFrame(int i) {
  Frame f(169, 0);
  const int positions[13] = {23, 25, 40, 54, 42, 34, 30, 36, 80, 82, 96, 100, 112};
  const double bases[13] = {3000, 5000, 800, 700, 720, 760, 690, 710, 700, 760, 820, 200, 520};
  for (int c = 0; c < 13; ++c) PutBE(f, positions[c], Wave(i, bases[c], 60, 240 + 30 * c, c));
  return f;
}

// A beacon frame (39 bytes); bytes 18..39 carry the 22-character text.
inline Frame BeaconFrame(const std::string& text) {
  Frame f(39, ' ');
  f[0] = 0;
  for (size_t k = 0; k < 22 && k < text.size(); ++k) f[17 + k] = static_cast<uint8_t>(text[k]);
  return f;
}

// A timestamp frame: command 9, then the 19-character receive time.
inline Frame TimestampFrame(const std::string& time) {
  Frame f(1 + time.size(), 9);
  for (size_t k = 0; k < time.size(); ++k) f[k + 1] = static_cast<uint8_t>(time[k]);
  return f;
}

inline void AppendKiss(std::string& out, const Frame& f) {
  out.push_back(static_cast<char>(kFend));
  for (const uint8_t b : f) {
    if (b == kFend) {
      out.push_back(static_cast<char>(kFesc)), out.push_back(static_cast<char>(kTfend));
    } else if (b == kFesc) {
      out.push_back(static_cast<char>(kFesc)), out.push_back(static_cast<char>(kTfesc));
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  out.push_back(static_cast<char>(kFend));
}

// One server log line: receive time, a blank, the frame after its command
// byte as escaped hexadecimal text, a line feed.
inline void AppendLogLine(std::string& out, const std::string& time, const Frame& f) {
  static const char kHex[] = "0123456789ABCDEF";
  out += time;
  out.push_back(' ');
  for (size_t k = 1; k < f.size(); ++k) {
    const uint8_t b = f[k];
    if (b == kFend) {
      out += "DBDC";
    } else if (b == kFesc) {
      out += "DBDD";
    } else {
      out.push_back(kHex[b >> 4]), out.push_back(kHex[b & 15]);
    }
  }
  out.push_back('\n');
}

// A pass as a KISS capture: every second a timestamp and a sensor frame,
// every third second a power frame, a beacon every minute.
inline std::string PassKiss(int seconds) {
  std::string out;
  for (int s = 0; s < seconds; ++s) {
    AppendKiss(out, TimestampFrame(ReceiveTime(s)));
    if (s % 60 == 0) AppendKiss(out, BeaconFrame("KESTAVON-1 BEACON " + std::to_string(1000 + s / 60)));
    AppendKiss(out, SensorFrame(s));
    if (s % 3 == 0) AppendKiss(out, PowerFrame(s / 3));
  }
  return out;
}

// A server log of `lines` lines, sensor and power frames taking turns.
inline std::string PassLog(int lines) {
  std::string out;
  for (int j = 0; j < lines; ++j) {
    AppendLogLine(out, ReceiveTime(j / 2), j % 2 == 0 ? SensorFrame(j / 2) : PowerFrame(j / 2));
  }
  return out;
}

}  // namespace kestavon::samples
