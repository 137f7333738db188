#include "app/command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include "app/live_options.h"

namespace kestavon {

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine result;
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Decodes Kestavon-1 telemetry from KISS captures (.kss) and server logs (.log).\n"
      "Without an export option the window opens and reads FILE... as one batch.");
  const QCommandLineOption helpOption = parser.addHelpOption();
  const QCommandLineOption versionOption = parser.addVersionOption();
  const QCommandLineOption kissOption("kiss", "Read every FILE as a KISS capture.");
  const QCommandLineOption logOption("log", "Read every FILE as a server log.");
  const QCommandLineOption jsonlOption(
      "jsonl", "After reading, write every record and the counts as JSON Lines to PATH (- for standard output).",
      "PATH");
  const QCommandLineOption csvOption("csv", "After reading, write the CSV file next to the last input file.");
  const QCommandLineOption tlmOption("tlm", "After reading, write the TLM report next to the last input file.");
  parser.addOptions({kissOption, logOption, jsonlOption, csvOption, tlmOption});
  const LiveOptions live = AddLiveOptions(parser);
  parser.addPositionalArgument("FILE", "Capture files, read in ascending order of their full paths.",
                               "FILE...");
  result.helpText = parser.helpText().toStdString();

  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromLocal8Bit(argument);
  if (!parser.parse(list)) {
    result.ok = false;
    result.error = parser.errorText().toStdString();
    return result;
  }
  result.showHelp = parser.isSet(helpOption);
  result.showVersion = parser.isSet(versionOption);
  if (parser.isSet(kissOption) && parser.isSet(logOption)) {
    result.ok = false;
    result.error = "--kiss and --log cannot be given together";
    return result;
  }
  CommandLine& options = result.options;
  if (parser.isSet(kissOption)) options.reader = ForcedReader::Kiss;
  if (parser.isSet(logOption)) options.reader = ForcedReader::ServerLog;
  if (parser.isSet(jsonlOption)) options.jsonlPath = parser.value(jsonlOption).toStdString();
  options.writeCsv = parser.isSet(csvOption);
  options.writeTlm = parser.isSet(tlmOption);
  for (const QString& file : parser.positionalArguments()) options.files.push_back(file.toLocal8Bit().toStdString());
  if (const std::string error = TakeLiveOptions(parser, live, options); !error.empty()) {
    result.ok = false;
    result.error = error;
  }
  return result;
}

}  // namespace kestavon
