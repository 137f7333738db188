/*
 * Declares a live session's options on the parser and, after parsing, checks how they fit together
 * and copies them into the CommandLine. TakeLiveOptions first refuses every live-only option when
 * --connect is absent. It then checks the target (a serial device with --baud, or HOST:PORT),
 * refuses file inputs, and checks each remaining option in turn, returning the first problem as
 * text. ParseHostPort and ParseDecimal are its parsing helpers, and each accepts only text it
 * consumes whole.
 */
#include "app/live_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "app/archive_command.h"
#include "archive/station_name.h"
#include "live/serial_port.h"

namespace kestavon {

LiveOptions AddLiveOptions(OptionParser& parser) {
  LiveOptions live{};
  live.connect = parser.Add({"connect"},
                            "Decode frames from a TNC's KISS TCP port as they arrive, instead of files "
                            "(with --jsonl, each record as soon as it is stored); a path starting with / is a "
                            "serial TNC's device (/dev/ttyACM0).",
                            "HOST:PORT");
  live.baud = parser.Add({"baud"}, "With --connect and a serial device: its baud rate (9600 when not given).",
                         "RATE");
  live.record = parser.Add({"record"}, "With --connect: append every received frame to the capture PATH.", "PATH");
  live.duration =
      parser.Add({"duration"}, "With --connect: stop after SECONDS (else at SIGINT or SIGTERM).", "SECONDS");
  live.archive = parser.Add({"archive"}, "With --connect: add every frame to the mission archive PATH.", "PATH");
  live.station =
      parser.Add({"station"}, "With --archive or the alerts: the receiving station's name.", "NAME");
  live.onAlarm = parser.Add({"on-alarm"},
                            "With --connect: run CMD with /bin/sh for each limit alarm that rises, the alarm "
                            "as JSON on its standard input and in KESTAVON_ALARM_* variables.",
                            "CMD");
  live.alertWebhook = parser.Add({"alert-webhook"},
                                 "With --connect: POST each limit alarm that rises to URL as JSON with a "
                                 "\"text\" line.",
                                 "URL");
  live.alertClears = parser.Add({"alert-clears"}, "With --on-alarm or --alert-webhook: tell cleared alarms too.");
  live.forward = parser.Add({"forward"},
                            "With --connect and --archive: send each frame recorded to the SiDS server URL, through "
                            "the archive's outbox (kestavon forward --help).",
                            "URL");
  live.share = parser.Add({"share"},
                          "With --connect and --archive: copy each frame recorded to the shared archive ADDRESS "
                          "(postgresql://…) once committed; while it cannot be reached the frames wait in the "
                          "station's archive.",
                          "ADDRESS");
  live.callsign = parser.Add({"callsign"}, "With --forward: the station's callsign (else forward/callsign in "
                                           "kestavon.ini).", "CALL");
  live.latitude = parser.Add({"latitude"}, "With --forward: the station's latitude, decimal degrees, south negative.",
                             "DEGREES");
  live.longitude = parser.Add({"longitude"}, "With --forward: the station's longitude, decimal degrees, west negative.",
                              "DEGREES");
  live.norad = parser.Add({"norad"}, "With --forward: the satellite's NORAD catalogue number.", "NUMBER");
  return live;
}

std::string TakeLiveOptions(const OptionParser& parser, const LiveOptions& live, CommandLine& options) {
  // Without --connect, each live option is an error on its own. The checks run in this order and
  // only the first problem is returned: --record together with --station reports --record.
  if (!parser.IsSet(live.connect)) {
    if (parser.IsSet(live.record) || parser.IsSet(live.duration) || parser.IsSet(live.archive)) {
      return "--record, --duration and --archive need --connect";
    }
    if (parser.IsSet(live.onAlarm) || parser.IsSet(live.alertWebhook) || parser.IsSet(live.alertClears)) {
      return "--on-alarm, --alert-webhook and --alert-clears need --connect";
    }
    if (parser.IsSet(live.station)) return "--station needs --archive";
    if (parser.IsSet(live.baud)) return "--baud needs --connect with a serial device";
    if (parser.IsSet(live.forward)) return "--forward needs --connect and --archive (kestavon forward sends an archive's frames)";
    if (parser.IsSet(live.share)) return "--share needs --connect and --archive (kestavon archive copy copies an archive)";
    if (parser.IsSet(live.callsign) || parser.IsSet(live.latitude) || parser.IsSet(live.longitude) ||
        parser.IsSet(live.norad)) {
      return "--callsign, --latitude, --longitude and --norad go with --forward";
    }
    return {};
  }
  options.connectTo = parser.Value(live.connect);
  // IsSerialDevicePath picks the branch. The default rate is set first, so options.baud has a
  // value even when --baud is absent.
  if (IsSerialDevicePath(*options.connectTo)) {
    options.baud = kDefaultBaud;
    if (parser.IsSet(live.baud)) {
      const std::string text = parser.Value(live.baud);
      int baud = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), baud);
      // from_chars must consume the whole text, and it skips no blanks and takes no '+': "9600x",
      // " 9600" and "+9600" all fail, as does a value beyond int. Otherwise the rate must be one
      // that IsSerialBaudRate accepts.
      if (error != std::errc() || end != text.data() + text.size() || !IsSerialBaudRate(baud)) {
        return "--baud needs one of " + SerialBaudRatesText();
      }
      options.baud = baud;
    }
  } else {
    HostPort target;
    // The address is only checked here; ReadTarget in the live run parses it again. --baud with a
    // TCP target is refused after this check, so a bad address is reported first.
    if (!ParseHostPort(*options.connectTo, target)) return "--connect needs HOST:PORT with a port from 1 to 65535";
    if (parser.IsSet(live.baud)) return "--baud needs --connect with a serial device";
  }
  // files, writeCsv, writeTlm and reader come from other options, so those must already be taken
  // when this runs.
  if (!options.files.empty() || options.writeCsv || options.writeTlm || options.reader != ForcedReader::None) {
    return "--connect reads no files: FILE, --csv, --tlm, --kiss and --log cannot be given with it";
  }
  if (parser.IsSet(live.record)) options.recordPath = parser.Value(live.record);
  if (parser.IsSet(live.archive)) {
    options.archivePath = parser.Value(live.archive);
    if (options.archivePath->empty()) return std::string(kEmptyArchivePathText);
  }
  if (parser.IsSet(live.onAlarm)) {
    options.alertCommand = parser.Value(live.onAlarm);
    // A command of only spaces and tabs counts as none; other blanks, such as a newline, do not.
    if (options.alertCommand->find_first_not_of(" \t") == std::string::npos) return "--on-alarm needs a command";
  }
  if (parser.IsSet(live.alertWebhook)) {
    options.alertWebhook = parser.Value(live.alertWebhook);
    const std::string& url = *options.alertWebhook;
    if ((url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) || url.find_first_of(" \t\r\n") != std::string::npos) {
      return "--alert-webhook needs an http:// or https:// URL";
    }
  }
  // This is assigned whether or not the flag is given, so an absent flag writes false.
  options.alertClears = parser.IsSet(live.alertClears);
  if (parser.IsSet(live.station)) {
    // The station names the archive's batches and the alerts.
    if (!options.archivePath && !options.alertCommand && !options.alertWebhook) return "--station needs --archive";
    options.stationName = parser.Value(live.station);
    // StationNameProblem gives an empty text for an accepted name; any other text follows
    // "--station: ".
    if (std::string problem = archive::StationNameProblem(*options.stationName); !problem.empty()) {
      return "--station: " + problem;
    }
  }
  if (parser.IsSet(live.duration)) {
    const std::optional<double> seconds = ParseDecimal(parser.Value(live.duration));
    // The event loop's timers count milliseconds in an int: about 24 days.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0 || *seconds > 2'000'000) {
      return "--duration needs a number of seconds above 0 and at most 2000000";
    }
    options.durationSeconds = *seconds;
  }
  if (parser.IsSet(live.forward)) {
    // The outbox that keeps each frame until the server confirmed it lives
    // in the archive.
    if (!options.archivePath) return "--forward needs --archive: the frames wait in the archive's outbox";
    options.forwardTo = parser.Value(live.forward);
    const std::string& url = *options.forwardTo;
    // Only the scheme prefix is checked here; LiveForwarding::Start checks the URL's form and
    // host.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return "--forward needs an http:// or https:// URL";
  }
  if (parser.IsSet(live.share)) {
    // The station's archive is the primary copy and where the frames wait.
    if (!options.archivePath) return "--share needs --archive: the frames wait in the station's archive";
    options.shareTo = parser.Value(live.share);
    if (options.shareTo->empty()) return "--share needs the address of the shared archive";
    // The two texts are compared as given.
    if (*options.shareTo == *options.archivePath) return "--share names the station's own archive";
  }
  // These four are checked after --forward is read, since they have a meaning only with it.
  if (!options.forwardTo && (parser.IsSet(live.callsign) || parser.IsSet(live.latitude) ||
                             parser.IsSet(live.longitude) || parser.IsSet(live.norad))) {
    return "--callsign, --latitude, --longitude and --norad go with --forward";
  }
  // Latitude, longitude and the NORAD number are kept as text; no number is checked here.
  if (parser.IsSet(live.callsign)) options.callsign = parser.Value(live.callsign);
  if (parser.IsSet(live.latitude)) options.latitude = parser.Value(live.latitude);
  if (parser.IsSet(live.longitude)) options.longitude = parser.Value(live.longitude);
  if (parser.IsSet(live.norad)) options.norad = parser.Value(live.norad);
  return {};
}

bool ParseHostPort(const std::string& text, HostPort& target) {
  // The last colon splits host from port, so "::1:80" gives host "::1" and port 80, as does
  // "[::1]:80" once the brackets are removed. A colon at 0 (":80") leaves no host.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string portText = text.substr(colon + 1);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // port is unsigned, so "-1" fails in from_chars. "080" gives 80, and "65536" is refused by the
  // range.
  if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) return false;
  // This is tested after the brackets are removed, so "[]:80" is refused here.
  if (host.empty()) return false;
  // `target` is written only on success.
  target.host = host;
  target.port = static_cast<uint16_t>(port);
  return true;
}

std::optional<double> ParseDecimal(const std::string& text) {
  // The blanks of Latin-1, as the arguments were once read.
  static constexpr char kBlanks[] = " \t\n\v\f\r\x85\xA0";
  // sizeof kBlanks - 1 is the 8 blank bytes without the array's terminating zero. An empty text,
  // or one of only blanks, gives nothing.
  const size_t first = text.find_first_not_of(kBlanks, 0, sizeof kBlanks - 1);
  if (first == std::string::npos) return std::nullopt;
  // A non-blank exists once `first` was found, so `last` is never npos here.
  const size_t last = text.find_last_not_of(kBlanks, std::string::npos, sizeof kBlanks - 1);
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // A leading '+' is skipped when something other than '-' follows, so "+1e3" becomes "1e3". A
  // lone "+" and "+-" stay, and from_chars refuses them.
  if (*begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;  // from_chars takes no '+'
  // from_chars would also take "inf" and "nan".
  const auto notDecimal = [](char c) { return c == 0 || std::strchr("0123456789.eE+-", c) == nullptr; };
  // Any other character refuses the text, an inner blank too: "1 2" gives nothing.
  if (std::find_if(begin, end, notDecimal) != end) return std::nullopt;
  double value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // Text made only of allowed characters can still fail here. "1e" and "1.2.3" leave `stop` short
  // of `end`, "--1" gives an error, and "1e400" gives result_out_of_range.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace kestavon
