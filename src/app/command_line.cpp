#include "app/command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include "kestavon_version.h"
#include "app/live_options.h"

namespace kestavon {
namespace {

// Arguments are file system bytes that need not be UTF-8. Latin-1 maps every
// byte to one character and back, so the parser sees the option names as
// they are and every value returns byte for byte.
QString FromBytes(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& text) { return text.toLatin1().toStdString(); }

// The parser names the program after the running application, which a
// headless run never creates; the user calls it kestavon.
std::string HelpText(const QCommandLineParser& parser) {
  std::string text = parser.helpText().toStdString();
  const std::string usage = "Usage: ";
  if (text.rfind(usage, 0) == 0) {
    const size_t nameEnd = text.find_first_of(" \n", usage.size());
    text.replace(usage.size(), nameEnd - usage.size(), "kestavon");
  }
  return text;
}

}  // namespace

std::string VersionText() { return std::string("kestavon ") + kProgramVersion; }

std::optional<int> AnswerWithoutRunning(const ParsedCommandLine& parsed, std::ostream& out,
                                        std::ostream& err) {
  if (!parsed.ok) {
    err << "kestavon: " << parsed.error << "\n\n" << parsed.helpText;
    return 2;
  }
  if (parsed.showHelp) {
    out << parsed.helpText;
    return 0;
  }
  if (parsed.showVersion) {
    out << VersionText() << "\n";
    return 0;
  }
  if (parsed.options.Headless() && !parsed.options.connectTo && parsed.options.files.empty()) {
    err << "kestavon: no input file\n\n" << parsed.helpText;
    return 2;
  }
  return std::nullopt;
}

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
  result.helpText = HelpText(parser);

  QStringList list;
  for (const std::string& argument : arguments) list << FromBytes(argument);
  if (!parser.parse(list)) {
    result.ok = false;
    result.error = ToBytes(parser.errorText());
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
  if (parser.isSet(jsonlOption)) options.jsonlPath = ToBytes(parser.value(jsonlOption));
  options.writeCsv = parser.isSet(csvOption);
  options.writeTlm = parser.isSet(tlmOption);
  for (const QString& file : parser.positionalArguments()) options.files.push_back(ToBytes(file));
  if (const std::string error = TakeLiveOptions(parser, live, options); !error.empty()) {
    result.ok = false;
    result.error = error;
  }
  return result;
}

}  // namespace kestavon
