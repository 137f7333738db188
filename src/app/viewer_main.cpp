// kestavon-viewer: the window. kestavon starts it when no export is asked
// for, with the same arguments; run on its own it takes them just the same.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <iostream>
#include <string>
#include <vector>

#include "app/command_line_main.h"
#include "app/headless_run.h"
#include "app/input_files.h"
#include "app/terminal_text.h"
#include "app/test_hooks.h"
#include "viewer/window/form1.h"
#include "viewer/window/program_icon.h"

namespace {

// conf.ini belongs to the program the user started: kestavon names itself
// in the first argument when it starts the window.
QString ProgramFolder(const char* argv0) {
  const QString called = QFile::decodeName(argv0);
  if (QDir::isAbsolutePath(called)) return QFileInfo(called).absolutePath();
  return QCoreApplication::applicationDirPath();
}

std::vector<std::string> FilePaths(const kestavon::CommandLine& options) {
  return kestavon::FullPaths(options.files, QFile::encodeName(QDir::currentPath()).toStdString());
}

// --snapshot PATH: the window on the offscreen platform, never on a screen,
// reads the batch through the same load as the open commands and saves its
// picture. What the window would say in a message box goes to standard
// error. 0 when the picture was written, 1 otherwise.
int RunSnapshot(int argc, char** argv, const kestavon::CommandLine& options) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  const std::string argv0 = argv[0];
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  const auto say = [](const QString& text) {
    std::cerr << kestavon::TerminalText("kestavon: " + text.toStdString()) << "\n";
  };
  kestavon::Form1::Options formOptions;
  formOptions.programFolder = ProgramFolder(argv0.c_str());
  if (options.limitsPath) formOptions.limitsPath = *options.limitsPath;
  formOptions.messageBox = say;
  formOptions.notice = say;
  formOptions.ask = [](const QString&) { return false; };
  formOptions.quit = [] {};
  formOptions.rememberBatches = false;
  kestavon::Form1 window(formOptions);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  const kestavon::ForcedReader forced = options.reader;
  window.OpenFiles(FilePaths(options), [forced](const std::string& path) { return kestavon::ReaderFor(forced, path); });

  const std::string& target = *options.snapshotPath;
  const std::vector<std::string> unread = kestavon::UnreadFileLines(window.LastBatch());
  for (const std::string& line : unread) std::cerr << kestavon::TerminalText(line) << "\n";
  if (!unread.empty()) {
    // A picture of part of a batch would replace a good one with less.
    std::cerr << kestavon::TerminalText("kestavon: " + target + " was not written: a file of the batch could not be read")
              << "\n";
    return 1;
  }
  const kestavon::OutputResult result = window.SavePictureAs(target);
  std::cerr << kestavon::TerminalText((result.ok() ? "" : "kestavon: ") + result.StatusText()) << "\n";
  return result.ok() ? 0 : 1;
}

// The window: reads the FILE arguments as one batch once the event loop runs,
// so Exit during that load can end the program.
int RunWindow(int argc, char** argv, const kestavon::CommandLine& options) {
  if (options.snapshotPath) return RunSnapshot(argc, argv, options);
  // Pixel places and point sizes are laid out for 96 dots per inch.
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  const std::string argv0 = argv[0];
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  // Wayland matches the window to its menu entry by this name, X by the
  // window's class, which is the application's name (StartupWMClass in the
  // menu entry).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Kestavon"));
  QCoreApplication::setApplicationName(QStringLiteral("kestavon"));
  QApplication::setWindowIcon(kestavon::ProgramIcon());  // the main and the about window
  kestavon::Form1::Options formOptions;
  formOptions.programFolder = ProgramFolder(argv0.c_str());
  if (options.limitsPath) formOptions.limitsPath = *options.limitsPath;
  kestavon::Form1 window(formOptions);
  window.show();

  if (!options.files.empty()) {
    const std::vector<std::string> paths = FilePaths(options);
    const kestavon::ForcedReader forced = options.reader;
    QTimer::singleShot(0, &window, [&window, paths, forced] {
      window.OpenFiles(paths, [forced](const std::string& path) { return kestavon::ReaderFor(forced, path); });
    });
  }
  if (kestavon::TestHooksFromEnvironment().quitWhenShown) {
    QTimer::singleShot(0, &app, [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); });
  }
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) { return kestavon::CommandLineMain(argc, argv, {.window = &RunWindow}); }
