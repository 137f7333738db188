#include "app/live_options.h"

#include <charconv>
#include <cmath>

namespace kestavon {

LiveOptions AddLiveOptions(QCommandLineParser& parser) {
  LiveOptions live{
      QCommandLineOption("connect",
                         "Decode frames from a TNC's KISS TCP port as they arrive, instead of files "
                         "(with --jsonl, each record as soon as it is stored).",
                         "HOST:PORT"),
      QCommandLineOption("record", "With --connect: append every received frame to the capture PATH.", "PATH"),
      QCommandLineOption("duration", "With --connect: stop after SECONDS (else at SIGINT or SIGTERM).",
                         "SECONDS"),
  };
  parser.addOptions({live.connect, live.record, live.duration});
  return live;
}

std::string TakeLiveOptions(const QCommandLineParser& parser, const LiveOptions& live, CommandLine& options) {
  if (!parser.isSet(live.connect)) {
    if (parser.isSet(live.record) || parser.isSet(live.duration)) return "--record and --duration need --connect";
    return {};
  }
  options.connectTo = parser.value(live.connect).toStdString();
  HostPort target;
  if (!ParseHostPort(*options.connectTo, target)) return "--connect needs HOST:PORT with a port from 1 to 65535";
  if (!options.files.empty() || options.writeCsv || options.writeTlm || options.reader != ForcedReader::None) {
    return "--connect reads no files: FILE, --csv, --tlm, --kiss and --log cannot be given with it";
  }
  if (parser.isSet(live.record)) options.recordPath = parser.value(live.record).toLocal8Bit().toStdString();
  if (parser.isSet(live.duration)) {
    bool number = false;
    const double seconds = parser.value(live.duration).toDouble(&number);
    // The event loop's timers count milliseconds in an int: about 24 days.
    if (!number || !std::isfinite(seconds) || seconds <= 0 || seconds > 2'000'000) {
      return "--duration needs a number of seconds above 0 and at most 2000000";
    }
    options.durationSeconds = seconds;
  }
  return {};
}

bool ParseHostPort(const std::string& text, HostPort& target) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string portText = text.substr(colon + 1);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) return false;
  if (host.empty()) return false;
  target.host = host;
  target.port = static_cast<uint16_t>(port);
  return true;
}

}  // namespace kestavon
