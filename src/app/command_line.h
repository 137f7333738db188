// What the user asked for on the command line.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "limits/channel_limits.h"

namespace kestavon {

enum class ForcedReader { None, Kiss, ServerLog, Satnogs };

struct CommandLine {
  ForcedReader reader = ForcedReader::None;
  std::optional<std::string> jsonlPath;  // "-" for standard output
  bool writeCsv = false;
  bool writeTlm = false;
  // As the file system names them: the argument bytes, whatever their
  // encoding.
  std::vector<std::string> files;
  // --connect HOST:PORT or a serial device's path (starting with "/"): a
  // live session with a TNC instead of files, with
  // --record PATH and --duration SECONDS.
  std::optional<std::string> connectTo;
  // --baud RATE: with --connect /dev/…, the serial device's rate.
  std::optional<int> baud;
  std::optional<std::string> recordPath;
  std::optional<double> durationSeconds;
  // --limits FILE and --fail-on yellow|red.
  std::optional<std::string> limitsPath;
  std::optional<LimitLevel> failOn;
  // The folder of the program the user started, where limits.conf is looked
  // for first; set by CommandLineMain.
  std::string programFolder;
  // With --connect: --archive PATH adds every frame to the mission archive,
  // --station NAME names the receiving station there.
  std::optional<std::string> archivePath;
  std::optional<std::string> stationName;
  // With --connect: --on-alarm CMD and --alert-webhook URL send each alarm
  // that rises (and each that clears with --alert-clears) to people; the
  // user's kestavon.ini may give them too (alerts/command, alerts/webhook).
  std::optional<std::string> alertCommand;
  std::optional<std::string> alertWebhook;
  bool alertClears = false;
  // With --connect and --archive: --forward URL sends each frame recorded to
  // a SiDS server through the archive's outbox, with the station's details
  // (else forward/… in kestavon.ini).
  std::optional<std::string> forwardTo;
  // With --connect and --archive: --share ADDRESS copies each frame the
  // archive committed to a shared archive.
  std::optional<std::string> shareTo;
  std::optional<std::string> callsign;
  std::optional<std::string> latitude;
  std::optional<std::string> longitude;
  std::optional<std::string> norad;
  // --snapshot PATH: the window reads FILE... unseen and saves its picture.
  std::optional<std::string> snapshotPath;

  // Any export option makes the run headless, and so does --fail-on: its
  // answer is the exit status, which only a run without the window gives.
  bool Headless() const {
    return jsonlPath.has_value() || writeCsv || writeTlm || connectTo.has_value() || failOn.has_value();
  }
};

struct ParsedCommandLine {
  CommandLine options;
  bool ok = true;
  bool showHelp = false;
  bool showVersion = false;
  std::string error;     // when !ok
  std::string helpText;  // usage, for --help and errors
};

// `arguments` includes the program name first; each is taken as raw bytes.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "kestavon <version>", for --version.
std::string VersionText();

// What both programs answer before any work: a usage error (status 2), the
// help or the version (status 0, or 1 when it could not be written). Empty
// when the command line asks for a run.
std::optional<int> AnswerWithoutRunning(const ParsedCommandLine& parsed, std::ostream& out,
                                        std::ostream& err);

}  // namespace kestavon
