// Limits on the command line: --limits FILE and --fail-on yellow|red, where
// the limits file is found, and what a run tells about the limits.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/option_parser.h"
#include "limits/limits_evaluation.h"
#include "limits/limits_file.h"

namespace kestavon {

struct LimitsOptions {
  int limits;
  int failOn;
};

LimitsOptions AddLimitsOptions(OptionParser& parser);

// Copies the limits options into `options`; returns why they cannot be
// taken, or an empty text.
std::string TakeLimitsOptions(const OptionParser& parser, const LimitsOptions& limits, CommandLine& options);

// The folder of the program the user started: the folder of argv[0] when it
// is an absolute path (kestavon starts its companions so), else the folder
// of this executable.
std::string ProgramFolderOf(const char* argv0);

// The limits of a run: the file --limits names, which must exist, or else
// the one LimitsFilePath finds; `table` is left empty when there is no file
// (no limits, and nothing about them is written). False when the file cannot
// be read or has an error, or when --fail-on is given and there is no file:
// the message, with the line number, is then on `err`, and the run reads
// nothing and ends with status 2.
bool LoadRunLimits(const CommandLine& options, std::optional<LimitsTable>& table, std::ostream& err);
// The same for any program of the command line: `given` is its --limits,
// and its messages begin with `program` ("kestavon plot").
bool ReadRunLimits(const std::optional<std::string>& given, const std::string& programFolder,
                   std::string_view program, std::optional<LimitsTable>& table, std::ostream& err);

// What a run without --jsonl tells on standard error: one line per channel
// whose records left green, e.g.
//   limits: channel 22 "Bat Volt": 3 yellow, 2 red of 8 records, first 2,
//   min 6, max 12, alarm reached red
void WriteLimitsLines(const LimitsEvaluation& evaluation, std::ostream& err);

// 3 when --fail-on is given and some channel's alarm reached that level,
// else `status`. A run that already failed keeps its status: its figures may
// be incomplete.
int FailOnStatus(const CommandLine& options, const LimitsEvaluation* evaluation, int status);

}  // namespace kestavon
