#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless_run.h"
#include "app/input_files.h"
#include "app/live_run.h"
#include "viewer/window/form1.h"
#include "viewer/window/program_icon.h"

namespace {

// The window: reads the FILE arguments as one batch once the event loop runs,
// so Exit during that load can end the program.
int RunWindow(int argc, char** argv, const kestavon::CommandLine& options) {
  // Pixel places and point sizes are laid out for 96 dots per inch.
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setWindowIcon(kestavon::ProgramIcon());  // the main and the about window
  kestavon::Form1 window;
  window.show();

  if (!options.files.empty()) {
    const std::vector<std::string> paths =
        kestavon::FullPaths(options.files, QFile::encodeName(QDir::currentPath()).toStdString());
    const kestavon::ForcedReader forced = options.reader;
    QTimer::singleShot(0, &window, [&window, paths, forced] {
      window.OpenFiles(paths, [forced](const std::string& path) { return kestavon::ReaderFor(forced, path); });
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
  if (parsed.options.connectTo) return kestavon::RunLive(argc, argv, parsed.options, std::cerr);
  if (parsed.options.Headless()) {
    if (parsed.options.files.empty()) {
      std::cerr << "kestavon: no input file\n\n" << parsed.helpText;
      return 2;
    }
    return kestavon::RunHeadless(parsed.options, std::cout, std::cerr);
  }
  return RunWindow(argc, argv, parsed.options);
}
