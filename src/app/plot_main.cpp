// kestavon-plot: `kestavon plot`, started in kestavon's place. It draws with
// Qt Gui on the offscreen platform, so it needs no display.
#include <QGuiApplication>
#include <cstdlib>
#include <iostream>

#include "app/limits_options.h"
#include "app/plot_options.h"
#include "app/plot_run.h"

namespace {

// Qt's notes about the desktop session it runs without are no concern of a
// picture written from a script; its errors still go to standard error.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << "kestavon plot: " << message.toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  if (!arguments.empty() && arguments.front() == "plot") arguments.erase(arguments.begin());
  kestavon::ParsedPlotOptions parsed = kestavon::ParsePlotOptions(arguments);
  parsed.options.programFolder = kestavon::ProgramFolderOf(argc > 0 ? argv[0] : "");
  if (parsed.options.help) {
    std::cout << kestavon::kPlotUsage;
    return 0;
  }
  if (!parsed.error.empty()) {
    std::cerr << "kestavon plot: " << parsed.error << "\n" << kestavon::kPlotUsage;
    return 1;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(QuietMessages);
  QGuiApplication app(argc, argv);
  return kestavon::RunPlot(parsed.options, std::cerr);
}
