// Writing a text output next to the input file, and the status line that
// tells the user how it went. A file is never reported as written unless it
// was created, written and closed without error, and the input file itself is
// never overwritten.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestavon {

enum class OutputOutcome {
  NoInputFile,   // no input file read yet: nothing to name the output after
  Written,       // the file is complete on disk
  NotWritten,    // creating, writing or closing it failed
  IsInputFile,   // the output path is the input file: refused, nothing written
};

struct OutputResult {
  OutputOutcome outcome = OutputOutcome::NoInputFile;
  std::string path;  // the output path; empty for NoInputFile

  bool ok() const { return outcome == OutputOutcome::Written; }
  // The status line: "no input file", path + " has been written", or what
  // went wrong, with the path.
  std::string StatusText() const;
};

// Status texts shared by the report, the CSV file and the snapshot.
inline constexpr std::string_view kNoInputFileText = "no input file";
inline constexpr std::string_view kWrittenSuffix = " has been written";
inline constexpr std::string_view kNotWrittenSuffix = " could not be written";
inline constexpr std::string_view kIsInputSuffix = " is the input file and was not overwritten";

// Writes each line followed by CR LF, byte for byte, replacing any file of
// that name. True only when everything reached the file.
bool WriteLinesCrlf(const std::string& path, const std::vector<std::string>& lines);

// The common frame of the text outputs: no input file, path from
// currentFile with `extension`, refusal when that is the input itself, then
// the lines from makeLines (called only when a file is to be written).
OutputResult WriteNextToInput(const std::string& currentFile, std::string_view extension,
                              const std::function<std::vector<std::string>()>& makeLines);

}  // namespace kestavon
