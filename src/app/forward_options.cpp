/*
 * Turns the arguments of `kestavon forward` into ForwardOptions and checks how they combine, and
 * holds the usage text. ParseForwardOptions goes through the arguments once and stops at the first
 * error, returning what it has read with the message. After the loop --help returns at once, and
 * then the checks that need the whole command line run.
 */
#include "app/forward_options.h"

#include <charconv>
#include <string_view>

#include "app/archive_command.h"
#include "archive/archive_time.h"

namespace kestavon {

const char* const kForwardUsage =
    "usage: kestavon forward --to URL [--archive PATH] [--from T] [--until T] [--pass N]\n"
    "                        [--callsign C] [--latitude D] [--longitude D] [--norad N]\n"
    "                        [--once] [--retry-refused] [--dry-run]\n"
    "       kestavon forward --status [--json] [--archive PATH] [--to URL]\n"
    "Sends the archive's frames to a SiDS server, one form POST per frame, and keeps in the\n"
    "archive which frames each server has confirmed, refused, or still waits for.\n"
    "  --to URL         the server (http:// or https://)\n"
    "  --archive PATH   the archive (else the default one)\n"
    "  --from, --until  the frames received from..until T (a UTC time, YYYY-MM-DD hh:mm:ss or\n"
    "                   YYYY-MM-DD); a second --to T is read as --until T\n"
    "  --pass N         the frames of one pass, numbered as `kestavon archive passes` lists them\n"
    "  --callsign C     the station's callsign (else forward/callsign in kestavon.ini)\n"
    "  --latitude D     its latitude in decimal degrees, south negative (forward/latitude)\n"
    "  --longitude D    its longitude in decimal degrees, west negative (forward/longitude)\n"
    "  --norad N        the satellite's NORAD catalogue number (forward/norad)\n"
    "  --once           try each waiting frame once and leave what fails waiting\n"
    "  --retry-refused  send the frames the server refused again (after the cause was mended)\n"
    "  --dry-run        print the requests for the frames of the range; send nothing, change nothing\n"
    "  --status         per server: frames delivered, waiting, refused, the oldest waiting frame\n"
    "                   and the last error (--json: as a JSON array)\n"
    "Runs until every waiting frame is delivered or refused, waiting out the back-offs, and ends\n"
    "with \"delivered N, refused M, waiting K\" (exit 0 when nothing waits, 1 otherwise).\n";

namespace {

// The whole text must be a decimal number that fits an int: "3x", "" and an overflowing value all
// give nullopt.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

bool LooksLikeServerAddress(const std::string& text) {
  return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

ParsedForwardOptions ParseForwardOptions(const std::vector<std::string>& arguments) {
  ParsedForwardOptions parsed;
  ForwardOptions& o = parsed.options;
  // Returns the options read so far together with the message, so a --help seen earlier is still
  // set.
  const auto fail = [&](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    // A flag may be repeated; it only sets the same bool again.
    bool* flag = a == "--once"            ? &o.once
                 : a == "--retry-refused" ? &o.retryRefused
                 : a == "--dry-run"       ? &o.dryRun
                 : a == "--status"        ? &o.status
                 : a == "--json"          ? &o.json
                                          : nullptr;
    if (flag != nullptr) {
      *flag = true;
      continue;
    }
    static const std::vector<std::string> withValue = {"--to",       "--archive",  "--from",     "--until", "--pass",
                                                       "--callsign", "--latitude", "--longitude", "--norad"};
    bool known = false;
    for (const std::string& option : withValue) known |= a == option;
    // The leading "-" test catches "--" too, so anything starting with a dash is reported as an
    // unknown option.
    if (!known) return fail(a.rfind("--", 0) == 0 || a.rfind('-', 0) == 0 ? "unknown option " + a
                                                                           : "unexpected argument \"" + a + "\"");
    // The next argument is taken as the value even when it starts with a dash.
    if (i + 1 >= arguments.size()) return fail(a + " needs a value");
    const std::string& value = arguments[++i];
    if (a == "--to" && LooksLikeServerAddress(value)) {
      // A second --to that is an address is refused, while a second --to that is a time falls
      // through and is read as the range's end.
      if (o.server) return fail("--to names one server; " + value + " is a second one");
      o.server = value;
      continue;
    }
    // This check only gives a clearer message; the time is parsed again below.
    if (a == "--to" && !archive::ParseUserTime(value, true)) {
      return fail("--to \"" + value + "\" is neither an http:// or https:// address nor a time");
    }
    if (a == "--from" || a == "--until" || a == "--to") {
      // A date alone as the end means that day's last second.
      const bool end = a != "--from";
      const std::optional<int64_t> time = archive::ParseUserTime(value, end);
      if (!time) return fail(a + " \"" + value + "\" is not an ISO 8601 time");
      std::optional<int64_t>& slot = end ? o.until : o.from;
      // --until and a --to time share one slot, so giving both fails with "the range's end is
      // given twice".
      if (slot) return fail(std::string(end ? "the range's end" : "--from") + " is given twice");
      slot = time;
    } else if (a == "--pass") {
      o.pass = WholeNumber(value);
      if (!o.pass || *o.pass < 1) return fail("--pass \"" + value + "\" is not a pass number");
    } else if (a == "--archive") {
      // When --archive or a station detail is repeated, the last value is kept.
      o.archive = value;
    } else if (a == "--callsign") {
      o.callsign = value;
    } else if (a == "--latitude") {
      o.latitude = value;
    } else if (a == "--longitude") {
      o.longitude = value;
    } else if (a == "--norad") {
      o.norad = value;
    }
  }
  if (o.help) return parsed;
  if (o.archive && o.archive->empty()) return fail(std::string(kEmptyArchivePathText));
  if (o.status) {
    // --status takes --to only to pick one server; range and sending options have no meaning for
    // it.
    if (o.once || o.retryRefused || o.dryRun || o.from || o.until || o.pass) {
      return fail("--status takes only --json, --archive and --to");
    }
    return parsed;
  }
  if (o.json) return fail("--json goes with --status");
  if (!o.server) return fail("no --to URL: which server to forward to");
  // An equal start and end is allowed; only a start after the end is refused.
  if (o.from && o.until && *o.from > *o.until) return fail("--from is after the range's end");
  if (o.dryRun && (o.once || o.retryRefused)) return fail("--dry-run sends nothing: --once and --retry-refused do not go with it");
  return parsed;
}

}  // namespace kestavon
