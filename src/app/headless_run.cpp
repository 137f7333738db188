#include "app/headless_run.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "app/input_files.h"
#include "app/terminal_text.h"
#include "app/limits_options.h"
#include "capture/capture_batch.h"
#include "capture/file_counts_text.h"
#include "reports/csv_export.h"
#include "reports/jsonl_export.h"
#include "reports/output_file.h"
#include "reports/output_paths.h"
#include "reports/same_file.h"
#include "reports/tlm_report.h"

namespace kestavon {
namespace {

constexpr const char* kStandardOutput = "standard output";

// One line on standard error, control characters in file names escaped.
void SayLine(std::ostream& err, const std::string& line) { err << TerminalText(line) << '\n'; }

// A file the batch could not read, and why.
struct Unread {
  std::string path;
  std::error_code error;
  bool stoppedBatch = false;
  bool failedPartWay = false;
};

std::vector<Unread> UnreadFiles(const BatchOutcome& outcome) {
  std::vector<Unread> unread;
  for (const FileSummary& file : outcome.files) {
    if (!file.read) {
      unread.push_back({file.path, file.error, file.kind == CaptureKind::Kiss && outcome.stopped && !file.failedPartWay,
                        file.failedPartWay});
    }
  }
  return unread;
}

// The --jsonl output of a run. It is opened before the first file is read:
// once both record lists are full nothing can change them, the rest of a
// large capture is only counted and the reading waits on the file's bytes,
// so the record lines are written then, a slice at each of the reader's
// progress reports, instead of after the reading. The bytes are the same.
class JsonlOutput {
 public:
  JsonlOutput(const std::string& target, int outFd, const std::vector<std::string>& inputs,
              const TelemetryState& state)
      : target_(target), state_(state) {
    if (target != "-") {
      if (IsAnyInput(target, inputs)) return;  // refused by Finish
      file_ = std::make_unique<OutputFile>(target);
    } else {
      if (DescriptorIsAnyOf(outFd, inputs)) {
        stdoutIsInput_ = true;
        return;
      }
      file_ = std::make_unique<OutputFile>(outFd);
    }
    if (file_->error()) return;  // nothing written; Finish reports it
    buffer_ = std::make_unique<OutputFileBuf>(*file_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    writer_ = std::make_unique<JsonLinesWriter>(*stream_);
  }

  // What is left, then the output is put in place; false, with the reason on
  // err, when it could not be.
  bool Finish(const std::vector<FileSummary>& files, const LimitsEvaluation* limits, std::ostream& err) {
    if (stdoutIsInput_) {
      SayLine(err, "kestavon: " + std::string(kStandardOutput) + std::string(kIsInputSuffix));
      return false;
    }
    OutputResult result{OutputOutcome::NotWritten, target_, {}};
    if (!file_) {
      result.outcome = OutputOutcome::IsInputFile;
    } else {
      if (writer_) writer_->Finish(state_, files, limits);
      result.error = file_->Commit();
      if (!result.error) result.outcome = OutputOutcome::Written;
    }
    if (result.ok()) return true;
    SayLine(err, "kestavon: " + (target_ == "-" ? NotWrittenText(kStandardOutput, result.error) : result.StatusText()));
    return false;
  }

  // Writes the next few record lines, once both lists are full.
  void WriteSlice() {
    // A slice of this size takes some 50 microseconds, about what the
    // reading thread needs to refill the blocks read since the last pass
    // (passes come every megabyte); larger ones hold the reading up. The
    // lines of two full lists are out after about 80 passes; what is left
    // goes out at the end.
    constexpr int kLinesPerSlice = 256;
    if (writer_ && state_.SensorCount >= kRecordCapacity && state_.PowerCountValue() >= kRecordCapacity) {
      writer_->WriteFinalLines(state_, kLinesPerSlice);
    }
  }

 private:
  std::string target_;
  const TelemetryState& state_;
  bool stdoutIsInput_ = false;
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<OutputFileBuf> buffer_;
  std::unique_ptr<std::ostream> stream_;
  std::unique_ptr<JsonLinesWriter> writer_;
};

// The status line goes to standard error; a failed or refused file makes the
// run fail.
bool ReportOutcome(const OutputResult& result, std::ostream& err) {
  SayLine(err, (result.ok() ? "" : "kestavon: ") + result.StatusText());
  return result.ok();
}

}  // namespace

std::vector<std::string> UnreadFileLines(const BatchOutcome& outcome) {
  std::vector<std::string> lines;
  for (const Unread& file : UnreadFiles(outcome)) {
    lines.push_back("kestavon: " + std::string(file.failedPartWay ? "cannot read " : "cannot open ") + file.path +
                    ": " + file.error.message() + (file.stoppedBatch ? "; the batch stops here" : ""));
  }
  return lines;
}

std::string FileSummaryLine(const FileSummary& file) {
  return file.path + ": " + ReaderName(file.kind) + ", " + FileCountsText(file);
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
  std::optional<LimitsTable> limitsTable;
  if (!LoadRunLimits(options, limitsTable, err)) return 2;
  TelemetryState state;
  const RegionalForms forms = RegionalForms::FromEnvironment();
  std::string currentFile;

  std::error_code noFolder;
  const std::vector<std::string> inputs =
      SortedPaths(FullPaths(options.files, std::filesystem::current_path(noFolder).string()));
  std::optional<JsonlOutput> jsonl;
  if (options.jsonlPath) jsonl.emplace(*options.jsonlPath, outFd, inputs, state);
  FrameDecoder decoder(state, forms);
  BatchSteps steps;
  steps.kindOf = [&options](const std::string& path) { return ReaderFor(options.reader, path); };
  if (jsonl) {
    steps.progress = [&jsonl](const LoadProgress&) {
      jsonl->WriteSlice();
      return true;
    };
  }
  const BatchOutcome outcome = ReadBatch(inputs, decoder, currentFile, steps);
  std::optional<LimitsEvaluation> limits;
  if (limitsTable) {
    limits.emplace(*limitsTable);
    limits->Update(state);
  }

  int status = 0;
  const std::vector<Unread> unread = UnreadFiles(outcome);
  for (const std::string& line : UnreadFileLines(outcome)) {
    SayLine(err, line);
    status = 1;
  }
  if (!options.jsonlPath) {
    for (const FileSummary& file : outcome.files) {
      if (file.read) SayLine(err, FileSummaryLine(file));
    }
    if (const std::string line = NotStoredLine(outcome.files); !line.empty()) SayLine(err, line);
    if (limits) WriteLimitsLines(*limits, err);
  }
  for (const FileSummary& file : outcome.files) {
    if (NoTelemetryFound(file)) SayLine(err, "kestavon: " + file.path + ": " + kNoTelemetryText);
    if (file.lastLineNotEnded) SayLine(err, "kestavon: " + file.path + ": " + kLastLineNotEndedText);
  }

  if (jsonl && !jsonl->Finish(outcome.files, limits ? &*limits : nullptr, err)) status = 1;
  // An export of part of a batch would replace a good one with less: the
  // earlier files stay as they are.
  const auto refuse = [&](std::string_view extension) {
    SayLine(err, "kestavon: " + OutputPathFor(currentFile, extension) +
                     " was not written: a file of the batch could not be read");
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
  return FailOnStatus(options, limits ? &*limits : nullptr, status);
}

}  // namespace kestavon
