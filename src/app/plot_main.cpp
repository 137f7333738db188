// kestavon-plot: `kestavon plot`, started in kestavon's place. It draws with
// Qt Gui on the offscreen platform, so it needs no display.
#include <QGuiApplication>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "app/limits_options.h"
#include "app/plot_options.h"
#include "app/plot_run.h"
#include "app/terminal_text.h"
#include "reports/system_folder.h"

namespace {

// Qt's notes about the desktop session it runs without are no concern of a
// picture written from a script; its errors still go to standard error.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::cerr << "kestavon plot: " << kestavon::TerminalText(message.toStdString()) << "\n";
  }
}

// Help that went nowhere (a full disk, a closed descriptor) is a failure.
int Answered() {
  errno = 0;
  std::cout.flush();
  if (std::cout) return 0;
  const int reason = errno != 0 ? errno : EIO;
  std::cerr << "kestavon plot: standard output could not be written: " << std::strerror(reason) << "\n";
  return 1;
}

// Status lines that could not be written are a failure of the run too.
int WithStandardError(int status) {
  std::cerr.flush();
  return status == 0 && !std::cerr ? 1 : status;
}

int PlotMain(int argc, char** argv) {
  kestavon::SettleHomeVariable();
  std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  if (!arguments.empty() && arguments.front() == "plot") arguments.erase(arguments.begin());
  kestavon::ParsedPlotOptions parsed = kestavon::ParsePlotOptions(arguments);
  parsed.options.programFolder = kestavon::ProgramFolderOf(argc > 0 ? argv[0] : "");
  if (parsed.options.help) {
    std::cout << kestavon::kPlotUsage;
    return Answered();
  }
  if (!parsed.error.empty()) {
    std::cerr << "kestavon plot: " << kestavon::TerminalText(parsed.error) << "\n" << kestavon::kPlotUsage;
    return 1;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(QuietMessages);
  QGuiApplication app(argc, argv);
  return kestavon::RunPlot(parsed.options, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return WithStandardError(PlotMain(argc, argv));
  } catch (const std::bad_alloc&) {
    std::cerr << "kestavon plot: out of memory\n";
    return 1;
  }
}
