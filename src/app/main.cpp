#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless_run.h"
#include "capture/capture_batch.h"
#include "viewer/form1.h"

namespace {

// The window: reads the FILE arguments as one batch once the event loop runs,
// so Exit during that load can end the program.
int RunWindow(int argc, char** argv, const kestavon::CommandLine& options) {
  // Pixel places and point sizes are laid out for 96 dots per inch.
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  kestavon::Form1 window;
  window.show();

  std::vector<std::string> paths;
  for (const std::string& file : options.files) {
    paths.push_back(QFile::encodeName(QFileInfo(QFile::decodeName(file.c_str())).absoluteFilePath()).toStdString());
  }
  if (!paths.empty()) {
    const kestavon::ForcedReader forced = options.reader;
    QTimer::singleShot(0, &window, [&window, paths, forced] {
      window.OpenFiles(paths, [forced](const std::string& path) {
        if (forced == kestavon::ForcedReader::Kiss) return kestavon::CaptureKind::Kiss;
        if (forced == kestavon::ForcedReader::ServerLog) return kestavon::CaptureKind::ServerLog;
        return kestavon::KindByName(path);
      });
    });
  }
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const kestavon::ParsedCommandLine parsed = kestavon::ParseCommandLine(arguments);
  if (!parsed.ok) {
    std::cerr << "kestavon: " << parsed.error << "\n\n" << parsed.helpText;
    return 2;
  }
  if (parsed.showHelp) {
    std::cout << parsed.helpText;
    return 0;
  }
  if (parsed.showVersion) {
    std::cout << "kestavon 0.6\n";
    return 0;
  }
  if (parsed.options.Headless()) {
    if (parsed.options.files.empty()) {
      std::cerr << "kestavon: no input file\n\n" << parsed.helpText;
      return 2;
    }
    return kestavon::RunHeadless(parsed.options, std::cout, std::cerr);
  }
  return RunWindow(argc, argv, parsed.options);
}
