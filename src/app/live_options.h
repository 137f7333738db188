// The command-line options of a live session: --connect HOST:PORT or
// --connect /dev/… with --baud RATE, --record PATH, --duration SECONDS, and
// the alerts: --on-alarm CMD, --alert-webhook URL, --alert-clears.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/option_parser.h"

namespace kestavon {

struct LiveOptions {
  int connect;
  int baud;
  int record;
  int duration;
  int archive;
  int station;
  int onAlarm;
  int alertWebhook;
  int alertClears;
  int forward;
  int share;
  int callsign;
  int latitude;
  int longitude;
  int norad;
};

LiveOptions AddLiveOptions(OptionParser& parser);

// Copies the live options into `options`; returns why they do not fit
// together with the rest, or an empty text.
std::string TakeLiveOptions(const OptionParser& parser, const LiveOptions& live, CommandLine& options);

struct HostPort {
  std::string host;
  uint16_t port = 0;
};

// "host:port", "[v6 address]:port"; false unless the port is 1..65535 and
// the host is not empty.
bool ParseHostPort(const std::string& text, HostPort& target);

// A decimal number as the C locale writes it ("2.5", "+1e3", ".5"), blanks
// around it allowed; nothing when the text holds anything else.
std::optional<double> ParseDecimal(const std::string& text);

}  // namespace kestavon
