// The arguments of `kestavon forward`:
//   kestavon forward --to URL [--archive A] [--from T] [--until T] [--pass N]
//                    [--callsign C] [--latitude D] [--longitude D] [--norad N]
//                    [--once] [--retry-refused] [--dry-run]
//   kestavon forward --status [--json] [--archive A] [--to URL]
// --to names the server. The range's end is --until T; a second --to whose
// value is a time (no "://" in it) is read as --until too, so that
// `--to URL --from T --to T` means what it says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestavon {

struct ForwardOptions {
  std::optional<std::string> server;  // --to URL
  std::optional<std::string> archive;
  std::optional<int64_t> from;        // seconds since 1970, UTC
  std::optional<int64_t> until;
  std::optional<int> pass;
  // Station details; what is not given comes from kestavon.ini (forward/…).
  std::optional<std::string> callsign;
  std::optional<std::string> latitude;
  std::optional<std::string> longitude;
  std::optional<std::string> norad;
  bool once = false;
  bool retryRefused = false;
  bool dryRun = false;
  bool status = false;
  bool json = false;
  bool help = false;
};

struct ParsedForwardOptions {
  ForwardOptions options;
  std::string error;  // a usage error, to say and exit 2; empty when fine
};

// `arguments` without the program name and without the word "forward".
ParsedForwardOptions ParseForwardOptions(const std::vector<std::string>& arguments);

// Whether `text` names a server (an http or https URL) rather than a time.
bool LooksLikeServerAddress(const std::string& text);

extern const char* const kForwardUsage;

}  // namespace kestavon
