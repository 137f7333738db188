#include "app/headless_run.h"

#include <filesystem>
#include <fstream>

#include "app/input_files.h"
#include "capture/capture_batch.h"
#include "reports/csv_export.h"
#include "reports/jsonl_export.h"
#include "reports/tlm_report.h"

namespace kestavon {
namespace {

bool WriteJsonlTo(const std::string& target, const TelemetryState& state, std::ostream& out,
                  std::ostream& err) {
  if (target == "-") {
    WriteJsonLines(state, out);
    out.flush();
    return static_cast<bool>(out);
  }
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  if (file) WriteJsonLines(state, file);
  file.close();
  if (!file) {
    err << "kestavon: cannot write " << target << "\n";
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

int RunHeadless(const CommandLine& options, std::ostream& out, std::ostream& err) {
  TelemetryState state;
  const RegionalForms forms = RegionalForms::FromEnvironment();
  NullWindowLink window;
  LoadContext ctx{state, forms, window};
  std::string currentFile;

  std::error_code noFolder;
  const std::vector<std::string> paths =
      FullPaths(options.files, std::filesystem::current_path(noFolder).string());
  BatchSteps steps;
  steps.kindOf = [&options](const std::string& path) { return ReaderFor(options.reader, path); };
  // The window's refresh after each finished file shows record 1 of both
  // lists: the scroll position starts at 1 and nothing without a user raises
  // it. Until a file finishes, the value fields stay as the open command
  // cleared them.
  bool refreshed = false;
  steps.afterFile = [&refreshed] { refreshed = true; };
  const BatchOutcome outcome = ReadBatch(SortedPaths(paths), ctx, currentFile, steps);

  int status = 0;
  if (outcome.stopped) {
    err << "kestavon: cannot open " << outcome.failedPath << ": " << outcome.error.message()
        << "; the batch stops here\n";
    status = 1;
  }
  if (options.jsonlPath && !WriteJsonlTo(*options.jsonlPath, state, out, err)) status = 1;
  if (options.writeCsv &&
      !ReportOutcome(WriteCsvFile(currentFile, TableCaptions(), state, forms), err)) {
    status = 1;
  }
  if (options.writeTlm) {
    const ChannelGrid grid = refreshed ? DisplayedGrid(state, forms, 1) : ClearedGrid();
    if (!ReportOutcome(WriteTlmReport(currentFile, grid), err)) status = 1;
  }
  return status;
}

}  // namespace kestavon
