// The command-line options of a live session: --connect HOST:PORT,
// --record PATH and --duration SECONDS.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <string>

#include "app/command_line.h"

namespace kestavon {

struct LiveOptions {
  QCommandLineOption connect;
  QCommandLineOption record;
  QCommandLineOption duration;
};

LiveOptions AddLiveOptions(QCommandLineParser& parser);

// Copies the live options into `options`; returns why they do not fit
// together with the rest, or an empty text.
std::string TakeLiveOptions(const QCommandLineParser& parser, const LiveOptions& live, CommandLine& options);

struct HostPort {
  std::string host;
  uint16_t port = 0;
};

// "host:port", "[v6 address]:port"; false unless the port is 1..65535 and
// the host is not empty.
bool ParseHostPort(const std::string& text, HostPort& target);

}  // namespace kestavon
