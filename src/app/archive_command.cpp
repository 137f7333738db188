/*
 * Runs the `kestavon archive` subcommands. RunArchiveCommand picks one from the first argument.
 * Each subcommand builds its own OptionParser, checks its options before opening anything, calls
 * the archive library and writes what it returns. Common holds the option indices that
 * ArchivePath, ReadGap and ReadRange read. Usage mistakes exit with kUsageError and the usage
 * text, and other failures exit with 1 through Failed. Add and copy install StopSignals, so SIGINT
 * or SIGTERM ends them with 128 plus the signal number after keeping what was written.
 */
#include "app/archive_command.h"

#include <csignal>
#include <new>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/input_files.h"
#include "app/option_parser.h"
#include "app/terminal_text.h"
#include "app/test_hooks.h"
#include "archive/archive_check.h"
#include "archive/archive_copy.h"
#include "archive/archive_export.h"
#include "archive/archive_queries.h"
#include "archive/archive_recorder.h"
#include "archive/archive_time.h"
#include "archive/server_address.h"
#include "archive_open/batch_archiver.h"
#include "archive_open/open_archive.h"
#include "archive/station_name.h"
#include "capture/capture_batch.h"
#include "decode/regional_forms.h"
#include "decode/frame_decoder.h"
#include "reports/output_file.h"
#include "reports/same_file.h"

namespace kestavon {
namespace {

using archive::Status;

// The exit status for mistakes in the command line, set apart from the status 1 of a failed run.
constexpr int kUsageError = 2;

std::string Usage() {
  return "Usage: kestavon archive add [--archive PATH] [--station NAME] [--satnogs] FILE...\n"
         "       kestavon archive info [--archive PATH] [--gap MINUTES] [--json]\n"
         "       kestavon archive passes [--archive PATH] [--from T] [--to T] [--gap MINUTES] [--json]\n"
         "       kestavon archive export [--archive PATH] [--from T] [--to T] [--pass N] [--gap MINUTES]\n"
         "                               [--channels LIST] [--stations] --format csv|jsonl|kiss|satnogs OUT\n"
         "       kestavon archive check [--archive PATH]\n"
         "       kestavon archive fetch --satnogs NORAD [--token T] [--from T] [--to T] [--archive PATH] [--url URL]\n"
         "       kestavon archive copy --from ARCHIVE --to ARCHIVE [--follow]\n"
         "The default archive is " +
         DefaultArchivePath() +
         ". Times T are ISO 8601 (2026-05-01T06:00:00Z, or a date alone);\n"
         "a gap of more than MINUTES (10) between frames starts a new pass. OUT - is standard output.\n"
         "An archive (PATH, ARCHIVE) is a file or a postgresql:// address of a shared archive.\n";
}

int UsageError(std::ostream& err, const std::string& what) {
  // The message is followed by a blank line and the whole usage text.
  err << "kestavon archive: " << TerminalText(what) << "\n\n" << Usage();
  return kUsageError;
}

// Messages name files: their control characters are written as \xNN.
int Failed(std::ostream& err, const std::string& what) {
  err << "kestavon: " << TerminalText(what) << "\n";
  return 1;
}

// The options every subcommand shares.
struct Common {
  // Each index is -1 until the subcommand registers that option. ReadGap and ReadRange treat -1 as
  // not offered and never ask the parser about it.
  OptionParser parser;
  int archive = -1;
  int gap = -1;
  int json = -1;
  int from = -1;
  int to = -1;
};

// An empty --archive names no file: a usage error, found before anything
// is opened.
bool ArchivePathGiven(const Common& common, std::string& error) {
  if (common.parser.IsSet(common.archive) && common.parser.Value(common.archive).empty()) {
    error = std::string(kEmptyArchivePathText);
    return false;
  }
  return true;
}

std::string ArchivePath(const Common& common) {
  // The option was checked for emptiness beforehand, so this returns a non-empty user path or the
  // default.
  return common.parser.IsSet(common.archive) ? common.parser.Value(common.archive) : DefaultArchivePath();
}

bool ReadGap(const Common& common, int64_t& gapSeconds, std::string& error) {
  // The default is set first, so the caller has a valid gap even when the option is absent.
  gapSeconds = archive::kDefaultPassGapSeconds;
  if (common.gap < 0 || !common.parser.IsSet(common.gap)) return true;
  char* end = nullptr;
  const std::string& text = common.parser.Value(common.gap);
  const double minutes = std::strtod(text.c_str(), &end);
  // The test !(minutes >= 0) also rejects NaN. The upper bound rejects "inf" and keeps minutes *
  // 60 well inside int64_t.
  if (text.empty() || *end != '\0' || !(minutes >= 0) || minutes > 1e9) {
    error = "--gap wants minutes, not \"" + text + "\"";
    return false;
  }
  // The fraction of a second is cut off: "2.5" gives 150 s and "0.01" gives 0 s.
  gapSeconds = static_cast<int64_t>(minutes * 60);
  return true;
}

bool ReadRange(const Common& common, archive::FrameRange& range, std::string& error) {
  // --to is parsed with endOfDay set and --from without. The flag chooses which end of the range
  // the result fills.
  for (const auto& [option, endOfDay] : {std::pair{common.from, false}, std::pair{common.to, true}}) {
    if (option < 0 || !common.parser.IsSet(option)) continue;
    const std::string& text = common.parser.Value(option);
    const std::optional<int64_t> when = archive::ParseUserTime(text, endOfDay);
    if (!when) {
      error = "not an ISO 8601 time: \"" + text + "\"";
      return false;
    }
    (endOfDay ? range.to : range.from) = when;
  }
  // Equal ends are allowed and select a single instant.
  if (range.from && range.to && *range.from > *range.to) {
    error = "--from is after --to";
    return false;
  }
  return true;
}

// A name as the kernel takes it, from the working folder: the source a
// frame is kept under.
std::string FullPathOf(const std::string& file) {
  std::error_code noFolder;
  // If the working folder cannot be found, the error code leaves an empty base and the given name
  // is kept as it stands.
  const std::vector<std::string> full = FullPaths({file}, std::filesystem::current_path(noFolder).string());
  return full.empty() || full.front().empty() ? file : full.front();
}

// The archive as the add's last line and messages name it: a file in full,
// a server's address without its password.
std::string ArchiveShown(const std::string& address) {
  return archive::IsPostgresAddress(address) ? archive::AddressForMessages(address) : FullPathOf(address);
}

// The named files in the order the batch reads them, the order of their full
// paths (as in the window and a file run), each still opened and shown under
// the name it was given.
std::vector<std::string> InBatchOrder(const std::vector<std::string>& files) {
  // Each pair keeps the full path for sorting next to the name the user typed.
  std::vector<std::pair<std::string, std::string>> named;
  for (const std::string& file : files) named.emplace_back(FullPathOf(file), file);
  // A stable sort keeps two names for the same file in the order they were given.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return PathLess(a.first, b.first); });
  std::vector<std::string> ordered;
  for (auto& [full, given] : named) ordered.push_back(std::move(given));
  return ordered;
}

// The add's progress: a line on a terminal, and the reading stops when the
// archive could not be written.
class AddProgress {
 public:
  AddProgress(const archive::ArchiveRecorder& recorder, std::ostream& err, bool show)
      : recorder_(recorder), err_(err), show_(show) {}

  // When the file number changes, the finished file's total size is added to the running byte
  // count. Returning false stops the batch as soon as the recorder reports a write failure.
  bool Report(const LoadProgress& at) {
    // Example: after a 10 MB file, a report at 2 MB into the next file shows "12.0 MB".
    if (at.file != at_.file) bytesBefore_ += at_.bytes;
    at_ = at;
    Show(false);
    return recorder_.Failure().ok();
  }
  void Done() {
    // If no line was ever drawn (not a terminal, or a very short run), nothing is written, not
    // even the newline.
    if (shown_) {
      // The last file is shown as fully read before the closing newline ends the \r line.
      at_.bytesDone = at_.bytes;
      Show(true);
      err_ << "\n";
    }
  }

 private:
  void Show(bool always) {
    if (!show_) return;
    const auto now = std::chrono::steady_clock::now();
    // Lines are drawn at most every 250 ms unless forced, so a fast read does not flood the
    // terminal.
    if (!always && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    char line[160];
    // snprintf truncates into the fixed buffer, so a long line is cut short rather than
    // overrunning it.
    std::snprintf(line, sizeof line, "\rfiles %d/%d, %.1f MB, %.0f frames/s   ", at_.file, at_.files,
                  static_cast<double>(bytesBefore_ + at_.bytesDone) / 1e6,
                  seconds > 0 ? static_cast<double>(recorder_.FramesSeen()) / seconds : 0.0);
    err_ << line << std::flush;
  }

  const archive::ArchiveRecorder& recorder_;
  std::ostream& err_;
  bool show_;
  LoadProgress at_{.file = 0, .files = 0};
  uint64_t bytesBefore_ = 0;  // of the files before the one being read
  bool shown_ = false;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

// A stop signal during an add: the reading stops, what was read is
// committed and the summary says what the archive took.
volatile std::sig_atomic_t stopSignal = 0;
// Only a sig_atomic_t is stored here. Readers poll it through StopSignals::Caught.
void OnStopSignal(int signal) { stopSignal = signal; }

// SIGINT and SIGTERM stop the add in good order while it lives.
class StopSignals {
 public:
  StopSignals() {
    // The flag is cleared for each new scope. The previous handlers are saved so the destructor
    // can put them back.
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;  // the reading goes on to its next report
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &interrupt_);
    ::sigaction(SIGTERM, &action, &terminate_);
  }
  ~StopSignals() {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGTERM, &terminate_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  static bool Caught() { return stopSignal != 0; }

 private:
  struct sigaction interrupt_ {};
  struct sigaction terminate_ {};
};

int Add(const std::vector<std::string>& arguments, std::ostream& err, bool errIsTerminal) {
  Common common;
  common.archive = common.parser.Add({"archive"}, "The archive.", "PATH");
  const int station = common.parser.Add({"station"}, "The receiving station's name.", "NAME");
  const int satnogs = common.parser.Add({"satnogs"}, "Read every FILE as a SatNOGS DB frame file.");
  if (!common.parser.Parse(arguments)) return UsageError(err, common.parser.ErrorText());
  const bool forceSatnogs = common.parser.IsSet(satnogs);
  // The empty path is rejected before the inputs are sorted or the archive is touched.
  if (std::string empty; !ArchivePathGiven(common, empty)) return UsageError(err, empty);
  const std::vector<std::string> files = InBatchOrder(common.parser.Positionals());
  if (files.empty()) return UsageError(err, "no input file");
  const std::string path = ArchivePath(common);
  // Writing the archive into one of the files being read would change that input while it is read,
  // so the add refuses before opening anything.
  if (IsAnyInput(path, files)) {
    return Failed(err, path + " is one of the input files; nothing was added");
  }

  const std::string stationName = common.parser.IsSet(station) ? common.parser.Value(station) : std::string();
  if (std::string problem = archive::StationNameProblem(stationName); !problem.empty()) {
    return UsageError(err, "--station: " + problem);
  }
  const StopSignals signals;
  archive::WaitHooks hooks;
  // While another add holds the archive, the user is told once per wait. A stop signal ends the
  // wait through giveUp.
  hooks.waiting = [&err] { err << "kestavon: waiting for another add to finish …" << std::endl; };
  hooks.giveUp = [] { return StopSignals::Caught(); };
  auto state = std::make_unique<TelemetryState>();
  std::unique_ptr<archive::BatchArchiver> archiver;
  // Open can fail, for example when the station name is refused or the archive cannot be opened.
  // The error is then reported and nothing is read.
  if (Status status = archive::BatchArchiver::Open(path, stationName, archiver, hooks); !status.ok()) {
    return Failed(err, status.error);
  }
  archive::ArchiveRecorder& recorder = archiver->Recorder();
  // The add's last line names the archive it wrote, in full.
  const auto summary = [&] { return archive::AddedText(recorder.Counts()) + " " + TerminalText(ArchiveShown(path)); };
  try {
    const RegionalForms forms;
    // A commit interval from the environment's test hooks replaces the recorder's default.
    if (const auto interval = TestHooksFromEnvironment().archiveCommitInterval) recorder.SetCommitInterval(*interval);
    AddProgress progress(recorder, err, errIsTerminal);
    FrameDecoder decoder(*state, forms);
    const ListeningTo archiving(decoder, &recorder);
    std::string currentFile;
    BatchSteps steps;
    steps.kindOf = [&](const std::string& file) {
      // Each file is begun in the archive under its full path before its kind is decided. This
      // makes the full path the source its frames are kept under.
      archiver->BeginFile(FullPathOf(file));
      return forceSatnogs ? CaptureKind::Satnogs : KindByNameAndContent(file);
    };
    // Reading goes on only while the recorder is healthy and no stop signal has arrived.
    steps.progress = [&progress](const LoadProgress& at) { return progress.Report(at) && !StopSignals::Caught(); };
    const BatchOutcome outcome = ReadBatch(files, decoder, currentFile, steps);
    // The archive is finished before the progress line is closed, so the last line shows the state
    // after the commit.
    const Status finished = archiver->Finish();
    progress.Done();

    bool ok = finished.ok();
    for (const FileSummary& file : outcome.files) {
      if (!file.read) {
        err << TerminalText("kestavon: " + std::string(file.failedPartWay ? "cannot read " : "cannot open ") +
                            file.path + ": " + ErrorText(file))
            << (file.kind == CaptureKind::Kiss && outcome.stopped && !file.failedPartWay ? " (the batch stopped here)"
                                                                                        : "")
            << "\n";
        ok = false;
      }
    }
    // As in a file run: a file that gave nothing, or whose last line was
    // not read, is named.
    for (const FileSummary& file : outcome.files) {
      if (NoTelemetryFound(file)) err << TerminalText("kestavon: " + file.path + ": " + kNoTelemetryText) << "\n";
      if (file.lastLineNotEnded) err << TerminalText("kestavon: " + file.path + ": " + kLastLineNotEndedText) << "\n";
    }
    if (!finished.ok()) err << "kestavon: " << TerminalText(finished.error) << "\n";
    // A stop wins over other failures for the exit status: SIGINT gives 130 and SIGTERM gives 143.
    if (StopSignals::Caught()) {
      err << "kestavon: stopped by " << (stopSignal == SIGINT ? "SIGINT" : "SIGTERM") << "; what was read is kept\n";
      err << summary() << "\n";
      return 128 + stopSignal;
    }
    err << summary() << "\n";
    return ok ? 0 : 1;
  } catch (const std::bad_alloc&) {
    // The open transaction is rolled back with the store: the archive keeps
    // what was committed, whole.
    const archive::AddCounts committed = recorder.Counts();
    // Dropping the archiver and the decoder state frees their memory before the message is
    // written.
    archiver.reset();
    state.reset();
    err << "kestavon: out of memory\n" << archive::AddedText(committed) << " " << TerminalText(ArchiveShown(path)) << "\n";
    return 1;
  }
}

Status OpenForReading(const Common& common, std::unique_ptr<archive::ArchiveStore>& store) {
  return archive::OpenArchive(ArchivePath(common), archive::OpenMode::Reading, store);
}

int Info(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Common common;
  common.archive = common.parser.Add({"archive"}, "The archive.", "PATH");
  common.gap = common.parser.Add({"gap"}, "Pass gap.", "MINUTES");
  common.json = common.parser.Add({"json"}, "One JSON object.");
  if (!common.parser.Parse(arguments)) return UsageError(err, common.parser.ErrorText());
  if (std::string empty; !ArchivePathGiven(common, empty)) return UsageError(err, empty);
  // Info takes no file names. The first stray argument is named in the error.
  if (!common.parser.Positionals().empty()) return UsageError(err, "unexpected " + common.parser.Positionals()[0]);
  std::string error;
  int64_t gap = 0;
  if (!ReadGap(common, gap, error)) return UsageError(err, error);
  std::unique_ptr<archive::ArchiveStore> store;
  if (Status status = OpenForReading(common, store); !status.ok()) return Failed(err, status.error);
  archive::ArchiveSummary summary;
  // The summary is built with the same gap rules as passes, so its pass count matches the passes
  // subcommand.
  if (Status status = archive::Summarize(*store, gap, summary); !status.ok()) return Failed(err, status.error);
  long long bytes = 0;
  if (Status status = store->Size(bytes); !status.ok()) return Failed(err, status.error);
  out << (common.parser.IsSet(common.json) ? archive::InfoJson(summary, bytes) + "\n"
                                           : archive::InfoText(summary, bytes));
  out.flush();
  // The flush brings out any write error now, so it shows in the exit status and is not lost at
  // exit.
  return out ? 0 : Failed(err, "standard output could not be written");
}

int Passes(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Common common;
  common.archive = common.parser.Add({"archive"}, "The archive.", "PATH");
  common.gap = common.parser.Add({"gap"}, "Pass gap.", "MINUTES");
  common.json = common.parser.Add({"json"}, "JSON objects.");
  common.from = common.parser.Add({"from"}, "From.", "T");
  common.to = common.parser.Add({"to"}, "To.", "T");
  if (!common.parser.Parse(arguments)) return UsageError(err, common.parser.ErrorText());
  if (std::string empty; !ArchivePathGiven(common, empty)) return UsageError(err, empty);
  if (!common.parser.Positionals().empty()) return UsageError(err, "unexpected " + common.parser.Positionals()[0]);
  std::string error;
  int64_t gap = 0;
  archive::FrameRange range;
  // The gap and range errors share one string. Whichever check fails first sets it, and the ||
  // skips the second check.
  if (!ReadGap(common, gap, error) || !ReadRange(common, range, error)) return UsageError(err, error);
  std::unique_ptr<archive::ArchiveStore> store;
  if (Status status = OpenForReading(common, store); !status.ok()) return Failed(err, status.error);
  const bool json = common.parser.IsSet(common.json);
  const Status status = archive::FindPasses(*store, gap, range, [&](const archive::PassSummary& pass) {
    // Source names are file names and host names, which may hold anything.
    out << (json ? archive::PassJson(pass) : TerminalText(archive::PassText(pass))) << "\n";
  });
  if (!status.ok()) return Failed(err, status.error);
  out.flush();
  return out ? 0 : Failed(err, "standard output could not be written");
}

int Export(const std::vector<std::string>& arguments, int outFd, std::ostream& err) {
  Common common;
  common.archive = common.parser.Add({"archive"}, "The archive.", "PATH");
  common.gap = common.parser.Add({"gap"}, "Pass gap.", "MINUTES");
  common.from = common.parser.Add({"from"}, "From.", "T");
  common.to = common.parser.Add({"to"}, "To.", "T");
  const int pass = common.parser.Add({"pass"}, "Pass.", "N");
  const int channels = common.parser.Add({"channels"}, "Channels.", "LIST");
  const int format = common.parser.Add({"format"}, "Format.", "csv|jsonl|kiss|satnogs");
  const int stations = common.parser.Add({"stations"}, "A last column of the stations that received each record.");
  if (!common.parser.Parse(arguments)) return UsageError(err, common.parser.ErrorText());
  if (std::string empty; !ArchivePathGiven(common, empty)) return UsageError(err, empty);
  // Exactly one target is required, and "-" means standard output.
  if (common.parser.Positionals().size() != 1) return UsageError(err, "export wants one OUT (- for standard output)");
  const std::string target = common.parser.Positionals()[0];
  archive::ExportRequest request;
  std::string error;
  if (!ReadGap(common, request.gapSeconds, error) || !ReadRange(common, request.range, error)) {
    return UsageError(err, error);
  }
  if (!common.parser.IsSet(format)) return UsageError(err, "export wants --format csv, jsonl, kiss or satnogs");
  const std::string& formatName = common.parser.Value(format);
  if (formatName == "csv") {
    request.format = archive::ExportFormat::Csv;
  } else if (formatName == "jsonl") {
    request.format = archive::ExportFormat::Jsonl;
  } else if (formatName == "kiss") {
    request.format = archive::ExportFormat::Kiss;
  } else if (formatName == "satnogs") {
    request.format = archive::ExportFormat::Satnogs;
  } else {
    return UsageError(err, "unknown format \"" + formatName + "\" (csv, jsonl, kiss or satnogs)");
  }
  if (common.parser.IsSet(stations)) {
    // The stations column exists only in CSV, so any other format with --stations is a usage
    // error.
    if (request.format != archive::ExportFormat::Csv) return UsageError(err, "--stations is a column of --format csv");
    request.stations = true;
  }
  if (common.parser.IsSet(pass)) {
    char* end = nullptr;
    const std::string& text = common.parser.Value(pass);
    const long number = std::strtol(text.c_str(), &end, 10);
    // Digits only are accepted, from 1 to 1000000000: "0", "-3" and "7x" are all refused.
    if (text.empty() || *end != '\0' || number < 1 || number > 1000000000) {
      return UsageError(err, "--pass wants a pass number from 1, not \"" + text + "\"");
    }
    request.pass = static_cast<int>(number);
  }
  if (common.parser.IsSet(channels)) {
    const std::optional<std::vector<int>> list = archive::ParseChannelList(common.parser.Value(channels), error);
    if (!list) return UsageError(err, error);
    request.channels = *list;
  }
  // The archive's own files: no export may replace them.
  const std::vector<std::string> archiveFiles = archive::ArchiveFilesAt(ArchivePath(common));
  // IsAnyInput checks that the target is not one of the archive's own files before anything is
  // opened or created.
  if (target != "-" && IsAnyInput(target, archiveFiles)) {
    return Failed(err, target + kIsInputSuffix.data());
  }
  // `- >> archive.sqlite` would write the export into the archive itself.
  if (target == "-" && DescriptorIsAnyOf(outFd, archiveFiles)) {
    return Failed(err, std::string("standard output") + kIsInputSuffix.data());
  }
  std::unique_ptr<archive::ArchiveStore> store;
  if (Status status = OpenForReading(common, store); !status.ok()) return Failed(err, status.error);
  // The captures the archive was filled from stay the primary copies: an
  // export (a kiss export holds less than the capture) never replaces one.
  std::vector<std::string> sources;
  if (Status status = store->Sources(sources); !status.ok()) return Failed(err, status.error);
  // Only absolute paths can be compared with the target. Host names and relative names are dropped
  // from the check.
  std::erase_if(sources, [](const std::string& source) { return source.empty() || source.front() != '/'; });
  // For standard output, the open descriptor is compared with the sources, since there is no name
  // to compare.
  if (target == "-" ? DescriptorIsAnyOf(outFd, sources) : IsAnyInput(target, sources)) {
    return Failed(err, (target == "-" ? std::string("standard output") : target) + kIsInputSuffix.data());
  }

  const std::string shownTarget = target == "-" ? "standard output" : target;
  const std::unique_ptr<OutputFile> file =
      target == "-" ? std::make_unique<OutputFile>(outFd) : std::make_unique<OutputFile>(target);
  long long records = 0;
  long long leftOut = 0;
  const Status status = archive::ExportFrames(*store, request, [&](std::string_view bytes) { return file->Write(bytes); },
                                              records, &leftOut);
  // Once records have gone to standard output they cannot be withdrawn, so the message gives their
  // count, or the write error if committing what was written fails too.
  if (!status.ok() && target == "-" && records > 0) {
    // What went out cannot be taken back: say how much of it there is.
    const std::error_code written = file->Commit();
    // KISS and SatNOGS exports hold frames, and CSV and JSONL hold records. The unit in the
    // message follows the format.
    const bool frames = request.format == archive::ExportFormat::Kiss || request.format == archive::ExportFormat::Satnogs;
    const std::string unit = frames ? " frames" : " records";
    return Failed(err, status.error + "; " +
                           (written ? NotWrittenText(shownTarget, written)
                                    : std::to_string(records) + unit + " were written to standard output before the failure"));
  }
  // On any other failure the output is not committed, and the message says the target was not
  // written.
  if (!status.ok()) return Failed(err, status.error + "; " + shownTarget + " was not written");
  if (const std::error_code written = file->Commit()) return Failed(err, NotWrittenText(shownTarget, written));
  // A file target is named once it is committed. Standard output gets no such line.
  if (target != "-") err << TerminalText(target) << kWrittenSuffix << "\n";
  if (leftOut > 0) {
    err << leftOut << (leftOut == 1 ? " frame has" : " frames have")
        << " no valid receive time and no line in a SatNOGS file: left out\n";
  }
  return 0;
}

// SQLite's check and the program's own: each problem a line on standard
// output, exit 1 when there is any.
int Check(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Common common;
  common.archive = common.parser.Add({"archive"}, "The archive.", "PATH");
  if (!common.parser.Parse(arguments)) return UsageError(err, common.parser.ErrorText());
  if (std::string empty; !ArchivePathGiven(common, empty)) return UsageError(err, empty);
  if (!common.parser.Positionals().empty()) return UsageError(err, "unexpected " + common.parser.Positionals()[0]);
  std::unique_ptr<archive::ArchiveStore> store;
  if (Status status = OpenForReading(common, store); !status.ok()) return Failed(err, status.error);
  const archive::CheckCounts counts =
      archive::CheckArchive(*store, [&](const std::string& problem) { out << TerminalText(problem) << "\n"; });
  // Only the problems beyond kListedProblems are counted here, in a single line.
  if (counts.problems > archive::kListedProblems) {
    out << "… and " << counts.problems - archive::kListedProblems << " more\n";
  }
  if (counts.problems == 0) {
    out << "the archive is sound: " << counts.frames << " frames and " << counts.blocks << " blocks agree\n";
  }
  out.flush();
  if (!out) return Failed(err, "standard output could not be written");
  if (counts.problems > 0) {
    // The problems already went to standard output. Standard error gets one line with their total,
    // and the exit status is 1.
    return Failed(err, ArchiveShown(ArchivePath(common)) + " is damaged: " + std::to_string(counts.problems) +
                           (counts.problems == 1 ? " problem" : " problems") + " found");
  }
  return 0;
}

// Every frame of one archive that the other lacks; with --follow, again
// every two seconds until SIGINT or SIGTERM. A round that fails while
// following (the server went away) is said and tried again: what the target
// committed stays, and the next round sends only what it still lacks.
int Copy(const std::vector<std::string>& arguments, std::ostream& err) {
  OptionParser parser;
  const int from = parser.Add({"from"}, "The archive to copy from.", "ARCHIVE");
  const int to = parser.Add({"to"}, "The archive to copy to.", "ARCHIVE");
  const int follow = parser.Add({"follow"}, "Keep copying new frames until stopped.");
  if (!parser.Parse(arguments)) return UsageError(err, parser.ErrorText());
  if (!parser.Positionals().empty()) return UsageError(err, "unexpected " + parser.Positionals()[0]);
  // Both ends must be named and non-empty. There is no default archive for a copy.
  if (!parser.IsSet(from) || parser.Value(from).empty()) return UsageError(err, "--from: which archive?");
  if (!parser.IsSet(to) || parser.Value(to).empty()) return UsageError(err, "--to: which archive?");
  const std::string source = parser.Value(from);
  const std::string target = parser.Value(to);
  const bool following = parser.IsSet(follow);
  // A second name for one file is caught by comparing full paths. A server address is compared
  // only as text.
  if (source == target || (!archive::IsPostgresAddress(source) && FullPathOf(source) == FullPathOf(target))) {
    return Failed(err, ArchiveShown(source) + " is both --from and --to; nothing was copied");
  }

  const StopSignals signals;
  archive::WaitHooks hooks;
  hooks.waiting = [&err] { err << "kestavon: waiting for another writer to finish …" << std::endl; };
  hooks.giveUp = [] { return StopSignals::Caught(); };
  const auto pause = [] {
    // Twenty 100 ms sleeps make the 2 s pause. A stop signal ends it within one tick, and pause
    // then returns false.
    for (int tick = 0; tick < 20; ++tick) {
      if (StopSignals::Caught()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return !StopSignals::Caught();
  };
  std::unique_ptr<archive::ArchiveStore> reader;
  std::unique_ptr<archive::ArchiveStore> writer;
  std::string lastFailure;
  for (bool first = true;; first = false) {
    Status status;
    archive::AddCounts counts;
    // Links are opened only when missing, so they are reused across rounds until a failure resets
    // them.
    if (!reader) status = archive::OpenArchive(source, archive::OpenMode::Reading, reader);
    if (status.ok() && !writer) status = archive::OpenArchive(target, archive::OpenMode::Adding, writer, hooks);
    if (status.ok()) {
      // The current wall-clock time, in seconds, is passed to CopyNewFrames with each round.
      status = archive::CopyNewFrames(*reader, ArchiveShown(source), *writer, static_cast<int64_t>(std::time(nullptr)),
                                      counts);
      // The first round, a round that copied frames and a failed round are reported. Empty rounds
      // while following stay quiet.
      if (first || counts.Added() > 0 || !status.ok()) err << archive::CopiedText(counts) << std::endl;
    }
    // The signal is checked after the round, so frames the target committed in this round are kept
    // and counted.
    if (StopSignals::Caught()) {
      if (!status.ok()) err << "kestavon: " << TerminalText(status.error) << "\n";
      err << "kestavon: stopped by " << (stopSignal == SIGINT ? "SIGINT" : "SIGTERM") << "; what was copied is kept\n";
      return 128 + stopSignal;
    }
    // Without --follow, one round decides the exit status.
    if (!following) return status.ok() ? 0 : Failed(err, status.error);
    if (!status.ok()) {
      // Said once per kind of failure, not every two seconds of an outage.
      if (status.error != lastFailure) err << "kestavon: " << TerminalText(status.error) << "; trying again\n";
      lastFailure = status.error;
      // A link that failed is opened afresh.
      reader.reset();
      writer.reset();
    } else if (!lastFailure.empty()) {
      // The first successful round after a failure says that copying has resumed, and the stored
      // failure is cleared so the next one is reported again.
      err << "kestavon: copying again\n";
      lastFailure.clear();
    }
    if (!pause()) {
      err << "kestavon: stopped by " << (stopSignal == SIGINT ? "SIGINT" : "SIGTERM") << "; what was copied is kept\n";
      return 128 + stopSignal;
    }
  }
}

}  // namespace

std::string DefaultArchivePath() { return archive::DefaultArchivePath(); }

int RunArchiveCommand(const std::vector<std::string>& arguments, int outFd, std::ostream& out, std::ostream& err,
                      bool errIsTerminal) {
  // With no subcommand, the usage error lists the commands the usage text describes.
  if (arguments.empty()) return UsageError(err, "add, info, passes, export, check, fetch or copy?");
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h" || command == "help") {
    out << Usage();
    out.flush();
    // Help goes to standard output with exit 0, unless that output cannot be written.
    return out ? 0 : Failed(err, "standard output could not be written");
  }
  // The option parser takes the program's name first.
  std::vector<std::string> rest(arguments.begin(), arguments.end());
  // The subcommand's own word is replaced by a program name the parser can show in its messages.
  // The options after it are passed on unchanged.
  rest[0] = "kestavon archive " + command;
  if (command == "add") return Add(rest, err, errIsTerminal);
  if (command == "info") return Info(rest, out, err);
  if (command == "passes") return Passes(rest, out, err);
  if (command == "export") return Export(rest, outFd, err);
  if (command == "check") return Check(rest, out, err);
  if (command == "copy") return Copy(rest, err);
  return UsageError(err, "unknown archive command \"" + command + "\"");
}

}  // namespace kestavon
