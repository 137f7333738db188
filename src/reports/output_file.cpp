#include "reports/output_file.h"

#include <fstream>

#include "reports/output_paths.h"

namespace kestavon {

std::string OutputResult::StatusText() const {
  switch (outcome) {
    case OutputOutcome::NoInputFile: return std::string(kNoInputFileText);
    case OutputOutcome::Written: return path + std::string(kWrittenSuffix);
    case OutputOutcome::NotWritten: return path + std::string(kNotWrittenSuffix);
    case OutputOutcome::IsInputFile: return path + std::string(kIsInputSuffix);
  }
  return {};
}

bool WriteLinesCrlf(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  for (const std::string& line : lines) {
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
    file.write("\r\n", 2);
  }
  file.close();
  return !file.fail();
}

OutputResult WriteNextToInput(const std::string& currentFile, std::string_view extension,
                              const std::function<std::vector<std::string>()>& makeLines) {
  if (currentFile.empty()) return {OutputOutcome::NoInputFile, {}};
  OutputResult result{OutputOutcome::NotWritten, OutputPathFor(currentFile, extension)};
  if (IsSameFile(result.path, currentFile)) {
    result.outcome = OutputOutcome::IsInputFile;
    return result;
  }
  if (WriteLinesCrlf(result.path, makeLines())) result.outcome = OutputOutcome::Written;
  return result;
}

}  // namespace kestavon
