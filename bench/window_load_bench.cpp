// A 1 GB KISS capture loaded by the window's open command, against the
// command line reading the same file (`kestavon --jsonl /dev/null FILE`,
// whole process), and the window's own start-up. Target: the window's load
// takes at most 1.5 x the command line's time. Prints medians.
//
//   QT_QPA_PLATFORM=offscreen build/bench/window_load_bench [BYTES]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "generator/capture_writers.h"
#include "viewer/window/form1.h"
#include "bench_home.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Builds a shown window whose open dialog always answers with `path` selected, so OnOpenKissFile
// reads that file with no user present. The message box, notice and quit callbacks do nothing, so
// no dialog can block a run. One event pass lets the window finish showing, which the caller
// counts as start-up.
std::unique_ptr<kestavon::Form1> NewWindow(const QString& path) {
  kestavon::Form1::Options options;
  options.forms = kestavon::RegionalForms();
  options.programFolder = QStringLiteral("/nonexistent");
  options.openDialog = [path](const QString&) {
    return kestavon::OpenDialogOutcome{kestavon::OpenDialogOutcome::Kind::Selected, {path.toStdString()}};
  };
  options.messageBox = [](const QString&) {};
  options.notice = [](const QString&) {};
  options.quit = [] {};
  auto form = std::make_unique<kestavon::Form1>(std::move(options));
  form->show();
  QApplication::processEvents();
  return form;
}

// Milliseconds of the command line reading `path`, whole process.
double CommandLineMs(const QString& path) {
  // The timer spans launching and ending the child process, so start-up and exit of the command
  // line count too.
  QElapsedTimer timer;
  timer.start();
  const int status = QProcess::execute(QStringLiteral(KESTAVON_EXE),
                                       {QStringLiteral("--jsonl"), QStringLiteral("/dev/null"), path});
  const double ms = timer.nsecsElapsed() / 1e6;
  // A failed child run would make the ratio meaningless, so any nonzero status ends the whole
  // benchmark.
  if (status != 0) {
    std::fprintf(stderr, "window_load_bench: kestavon exited with %d\n", status);
    std::exit(1);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const kestavon::bench::OwnHome ownHome;
  long long bytes = 1'000'000'000;
  // The optional first argument sets the capture's minimum size in bytes and is read with atoll.
  if (argc > 1) bytes = std::atoll(argv[1]);
  // Fixing the font DPI, unless the caller set one, keeps the window's layout the same from host
  // to host.
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  QApplication app(argc, argv);

  QTemporaryDir dir;
  const QString capture = dir.filePath("big.kss");
  {
    // The block closes the stream before any reader opens the file, so the whole capture is on
    // disk.
    std::ofstream out(capture.toStdString(), std::ios::binary);
    kestavon::gen::WriteKissCapture(out, {.seed = 3, .frames = 0, .minBytes = bytes});
  }
  CommandLineMs(capture);  // warm the page cache

  constexpr int kRuns = 5;
  std::vector<double> commandLine, startup, window;
  // Each run uses a fresh window. Restarting the timer after NewWindow keeps start-up out of the
  // load time.
  for (int i = 0; i < kRuns; ++i) {
    commandLine.push_back(CommandLineMs(capture));
    QElapsedTimer timer;
    timer.start();
    auto form = NewWindow(capture);
    startup.push_back(timer.nsecsElapsed() / 1e6);
    timer.start();
    form->OnOpenKissFile();
    window.push_back(timer.nsecsElapsed() / 1e6);
    // A window that read nothing would give a short time that means nothing, so it fails the run.
    if (form->State().SensorCount == 0) {
      std::fprintf(stderr, "window_load_bench: the window read no records\n");
      return 1;
    }
  }
  // The ratio divides the two medians, not a median of ratios from each run.
  const double cli = Median(commandLine);
  const double shown = Median(window);
  std::printf("%.0f MB KISS capture, medians of %d runs:\n", bytes / 1e6, kRuns);
  std::printf("  command line, --jsonl /dev/null, whole process: %.0f ms\n", cli);
  std::printf("  window start-up: %.0f ms\n", Median(startup));
  std::printf("  window's open command: %.0f ms = %.2f x the command line (target <= 1.50)\n", shown,
              shown / cli);
  QFile::remove(capture);
  return 0;
}
