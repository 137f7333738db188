#include "app/headless_run.h"

#include <sys/stat.h>

#include <filesystem>
#include <ostream>

#include "app/input_files.h"
#include "capture/capture_batch.h"
#include "reports/csv_export.h"
#include "reports/jsonl_export.h"
#include "reports/output_file.h"
#include "reports/output_paths.h"
#include "reports/tlm_report.h"

namespace kestavon {
namespace {

constexpr const char* kStandardOutput = "standard output";

// A file the batch could not read, and why.
struct Unread {
  std::string path;
  std::error_code error;
  bool stoppedBatch = false;
};

std::vector<Unread> UnreadFiles(const BatchOutcome& outcome) {
  std::vector<Unread> unread;
  for (const FileSummary& file : outcome.files) {
    if (!file.read) unread.push_back({file.path, file.error, file.kind == CaptureKind::Kiss && outcome.stopped});
  }
  return unread;
}

// Appending to or replacing an input through a redirection (`> a.kss` after
// reading a.kss) would destroy it like any other output.
bool DescriptorIsAnInput(int fd, const std::vector<std::string>& inputs) {
  struct stat out {};
  if (::fstat(fd, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  for (const std::string& input : inputs) {
    struct stat in {};
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return true;
  }
  return false;
}

bool WriteJsonl(const std::string& target, int outFd, const std::vector<std::string>& inputs,
                const TelemetryState& state, const std::vector<FileSummary>& files, std::ostream& err) {
  const auto fill = [&state, &files](OutputFile& file) {
    OutputFileBuf buffer(file);
    std::ostream stream(&buffer);
    WriteJsonLines(state, files, stream);
  };
  if (target != "-") {
    const OutputResult result = WriteOutputFile(target, inputs, fill);
    if (!result.ok()) err << "kestavon: " << result.StatusText() << "\n";
    return result.ok();
  }
  if (DescriptorIsAnInput(outFd, inputs)) {
    err << "kestavon: " << kStandardOutput << kIsInputSuffix << "\n";
    return false;
  }
  OutputFile out(outFd);
  fill(out);
  if (const std::error_code error = out.Commit()) {
    err << "kestavon: " << NotWrittenText(kStandardOutput, error) << "\n";
    return false;
  }
  return true;
}

// The status line goes to standard error; a failed or refused file makes the
// run fail.
bool ReportOutcome(const OutputResult& result, std::ostream& err) {
  if (!result.ok()) err << "kestavon: ";
  err << result.StatusText() << "\n";
  return result.ok();
}

}  // namespace

std::string FileSummaryLine(const FileSummary& file) {
  const FrameCounts& f = file.frames;
  return file.path + ": " + ReaderName(file.kind) + ", frames " +
         std::to_string(f.timestamp) + " timestamp, " + std::to_string(f.beacon) + " beacon, " +
         std::to_string(f.sensor) + " sensor, " + std::to_string(f.power) + " power, " +
         std::to_string(f.other) + " other; not stored " + std::to_string(file.notStoredSensor) +
         " sensor, " + std::to_string(file.notStoredPower) + " power; unset clock " +
         std::to_string(file.unsetClock);
}

std::string NotStoredLine(const std::vector<FileSummary>& files) {
  long long sensor = 0;
  long long power = 0;
  for (const FileSummary& file : files) {
    sensor += file.notStoredSensor;
    power += file.notStoredPower;
  }
  if (sensor == 0 && power == 0) return {};
  return std::to_string(sensor) + " sensor and " + std::to_string(power) +
         " power frames were not stored: each record list holds " + std::to_string(kRecordCapacity) +
         " records";
}

int RunHeadless(const CommandLine& options, int outFd, std::ostream& err) {
  TelemetryState state;
  const RegionalForms forms = RegionalForms::FromEnvironment();
  NullWindowLink window;
  LoadContext ctx{state, forms, window};
  std::string currentFile;

  std::error_code noFolder;
  const std::vector<std::string> inputs =
      SortedPaths(FullPaths(options.files, std::filesystem::current_path(noFolder).string()));
  BatchSteps steps;
  steps.kindOf = [&options](const std::string& path) { return ReaderFor(options.reader, path); };
  const BatchOutcome outcome = ReadBatch(inputs, ctx, currentFile, steps);

  int status = 0;
  const std::vector<Unread> unread = UnreadFiles(outcome);
  for (const Unread& file : unread) {
    err << "kestavon: cannot open " << file.path << ": " << file.error.message()
        << (file.stoppedBatch ? "; the batch stops here" : "") << "\n";
    status = 1;
  }
  if (!options.jsonlPath) {
    for (const FileSummary& file : outcome.files) {
      if (file.read) err << FileSummaryLine(file) << "\n";
    }
    if (const std::string line = NotStoredLine(outcome.files); !line.empty()) err << line << "\n";
  }

  if (options.jsonlPath && !WriteJsonl(*options.jsonlPath, outFd, inputs, state, outcome.files, err)) {
    status = 1;
  }
  // An export of part of a batch would replace a good one with less: the
  // earlier files stay as they are.
  const auto refuse = [&](std::string_view extension) {
    err << "kestavon: " << OutputPathFor(currentFile, extension)
        << " was not written: a file of the batch could not be read\n";
    status = 1;
  };
  if (options.writeCsv) {
    if (!unread.empty()) {
      refuse(".csv");
    } else if (!ReportOutcome(WriteCsvFile(currentFile, inputs, TableCaptions(), state, forms), err)) {
      status = 1;
    }
  }
  if (options.writeTlm) {
    if (!unread.empty()) {
      refuse(".tlm");
    } else if (!ReportOutcome(WriteTlmReport(currentFile, inputs, DisplayedGrid(state, forms, 1)), err)) {
      status = 1;
    }
  }
  return status;
}

}  // namespace kestavon
