// The plots' response times, printed as medians:
//  - the Plots window at 1600x900 over 2 x 10000 records (two charts of four
//    channels each): a wheel zoom step and a pan step, each with its repaint;
//  - the renderer over 8 series of 1,000,000 points (a larger synthetic
//    mission): building the series, and one zoom step (envelopes + paint);
//  - `kestavon plot --chart 0,1,2,3 --chart 11,12,13,14` to a 1600x900 PNG,
//    whole process, over a generated server log that fills both lists;
//  - the same over an archive of 1,000,000 data frames (kestavon-gen's
//    mission: 500,000 sensor, 400,000 power, 100,000 beacon), the whole
//    mission and one pass, each whole process.
//
//   QT_QPA_PLATFORM=offscreen build/bench/plots_bench [--archive | --archive-window ARCHIVE]
// (--archive-window: the window's steps alone over an archive made before,
// e.g. by kestavon-gen --mission --frames 2000000 and kestavon archive add;
// a file or a postgresql:// address)
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#ifdef KESTAVON_QT_CHARTS
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#endif

#include "archive_open/server_engine.h"
#include "archive_postgres/postgres_engine.h"
#include "generator/capture_writers.h"
#include "plot/plot_layout.h"
#include "viewer/plots/plot_canvas.h"
#include "viewer/plots/plot_painter.h"
#include "viewer/plots/plots_window.h"
#include "bench_home.h"

namespace {

using namespace kestavon;

double MedianMs(int times, const std::function<void(int)>& step) {
  step(-1);
  std::vector<double> ms;
  for (int i = 0; i < times; ++i) {
    QElapsedTimer timer;
    timer.start();
    step(i);
    ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Records every 4 s in passes of 12 minutes, one pass every 100 minutes.
void Fill(TelemetryState& state) {
  std::mt19937 random(1);
  std::normal_distribution<double> noise(0, 1);
  for (RecordList* list : {&state.SensorRecs, &state.PowerRecs}) {
    for (int n = 1; n <= kRecordCapacity; ++n) {
      const int pass = (n - 1) / 180, inPass = (n - 1) % 180;
      const time_t t = static_cast<time_t>(1459692000 + pass * 6000 + inPass * 4);
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
      TlmRecord& record = list->slot(n);
      record.RxTime = text;
      for (int s = 0; s < 13; ++s) record.Values[static_cast<size_t>(s)] = std::sin(n / 50.0 + s) * 10 + noise(random);
    }
  }
  state.SensorCount = kRecordCapacity;
  state.PowerCount = kRecordCapacity;
}

// Two charts of four channels each, the canvas at 1600x900, shown.
plots_window::PlotCanvas* ShowEightChannels(plots_window::PlotsWindow& window) {
  for (int channel : {0, 1, 2, 3}) window.SetChannel(channel, true);
  window.SetChannel(5, false);
  window.AddChart();
  for (int channel : {11, 12, 13, 14}) window.SetChannel(channel, true);
  window.show();
  plots_window::PlotCanvas* canvas = window.Canvas();
  window.resize(window.size() + (QSize(1600, 900) - canvas->size()));
  QApplication::processEvents();
  return canvas;
}

void WindowSteps() {
  TelemetryState state;
  Fill(state);
  plots_window::PlotsWindow window(state, {});
  plots_window::PlotCanvas* canvas = ShowEightChannels(window);
  window.View().FullView();
  canvas->repaint();
  const QPointF middle(canvas->width() / 2.0, canvas->height() / 2.0);
  const double zoom = MedianMs(41, [&](int i) {
    QWheelEvent wheel(middle, canvas->mapToGlobal(middle), QPoint(), QPoint(0, (i % 2) ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    canvas->repaint();
  });
  const double pan = MedianMs(41, [&](int i) {
    window.View().Pan((i % 2 ? -1 : 1) * window.View().current().width() / 10);
    canvas->repaint();
  });
  QTemporaryDir dir;
  const QString layout = dir.filePath("layout.json");
  window.SaveLayout(layout);
  const double open = MedianMs(11, [&](int) {
    window.OpenLayout(layout);
    canvas->repaint();
  });
  std::printf("window 1600x900 (canvas %dx%d), 2 x 10000 records, 2 charts x 4 channels:\n", canvas->width(),
              canvas->height());
  std::printf("  wheel zoom step with repaint  %8.2f ms\n", zoom);
  std::printf("  pan step with repaint         %8.2f ms\n", pan);
  std::printf("  layout opened and drawn       %8.2f ms\n", open);
}

void LargeSeries() {
  constexpr int kPoints = 1'000'000;
  std::vector<plot::PlotSeries> series;
  const double build = MedianMs(1, [&](int) {
    series.clear();
    std::mt19937 random(2);
    std::normal_distribution<double> noise(0, 1);
    for (int s = 0; s < 8; ++s) {
      std::vector<plot::SeriesPoint> points(kPoints);
      for (int n = 0; n < kPoints; ++n) {
        const int pass = n / 180, inPass = n % 180;
        points[static_cast<size_t>(n)] = {1459692000.0 + pass * 6000 + inPass * 4, std::sin(n / 50.0 + s) * 10 + noise(random), n + 1};
      }
      series.emplace_back(s, std::move(points), 0);
    }
  });
  plots_window::PlotScene scene;
  scene.charts.resize(2);
  for (int s = 0; s < 8; ++s) {
    scene.charts[static_cast<size_t>(s / 4)].series.push_back(
        {&series[static_cast<size_t>(s)], QColor(QString::fromStdString(plot::DefaultColour(static_cast<size_t>(s)))),
         QStringLiteral("Series %1").arg(s), s < 4 ? "d/s" : "mA"});
  }
  const plot::TimeRange full{series[0].times().front(), series[0].times().back()};
  QImage image(1600, 900, QImage::Format_RGB32);
  const auto drawAt = [&](plot::TimeRange view) {
    scene.view = view;
    QPainter painter(&image);
    plots_window::PaintPlots(painter, image.size(), scene);
  };
  const double whole = MedianMs(11, [&](int) { drawAt(full); });
  const double zoomed = MedianMs(41, [&](int i) {
    const double width = full.width() * std::pow(0.8, 1 + i % 30);
    drawAt({full.begin + full.width() / 3, full.begin + full.width() / 3 + width});
  });
  std::printf("renderer 1600x900, 8 series x %d points:\n", kPoints);
  std::printf("  series built (sort, pyramid)  %8.0f ms for all 8\n", build);
  std::printf("  whole range drawn             %8.2f ms\n", whole);
  std::printf("  zoom step drawn               %8.2f ms\n", zoomed);
}

void WholeProcess(const char* exe) {
  QTemporaryDir dir;
  const std::string log = dir.filePath("day.log").toStdString();
  {
    std::ofstream out(log, std::ios::binary);
    gen::WriteServerLog(out, {.seed = 3, .frames = 60000});
  }
  const std::string command = std::string(exe) + " plot " + log + " --chart 0,1,2,3 --chart 11,12,13,14 --out " +
                              dir.filePath("p.png").toStdString() + " 2>/dev/null";
  int status = 0;
  const double ms = MedianMs(5, [&](int) { status = std::system(command.c_str()); });
  std::printf("kestavon plot, whole process, 60000-line server log (lists full), 1600x900 PNG:\n");
  std::printf("  %8.1f ms (exit status %d)\n", ms, status);
}

#ifdef KESTAVON_QT_CHARTS
// Qt Charts drawing line series of these many points into a 1600x900
// picture: the series made and the picture drawn.
double QtChartsMs(const std::vector<int>& counts) {
  QElapsedTimer timer;
  timer.start();
  auto* chart = new QChart;
  std::mt19937 random(4);
  std::normal_distribution<double> noise(0, 1);
  for (size_t s = 0; s < counts.size(); ++s) {
    QList<QPointF> points;
    points.reserve(counts[s]);
    for (int n = 0; n < counts[s]; ++n) {
      const int pass = n / 300, inPass = n % 300;
      points.append(QPointF(1777615200.0 + pass * 5700 + inPass * 2, std::sin(n / 50.0 + static_cast<double>(s)) * 10 + noise(random)));
    }
    auto* series = new QLineSeries;
    series->replace(points);
    chart->addSeries(series);
  }
  chart->createDefaultAxes();
  QChartView view(chart);
  view.resize(1600, 900);
  // Laid out only once shown: else nothing of the series is drawn.
  view.show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QImage image(1600, 900, QImage::Format_ARGB32);
  {
    QPainter painter(&image);
    view.render(&painter);
  }
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  if (const char* keep = std::getenv("KESTAVON_QT_CHARTS_PNG")) image.save(keep);
  return ms;
}
#endif

void ArchiveWindowSteps(const std::string& archive);

void ArchiveWholeProcess(const char* exe, const char* self) {
  constexpr int64_t kDataFrames = 1'000'000;
  QTemporaryDir dir;
  const std::string capture = dir.filePath("mission.kss").toStdString();
  const std::string archive = dir.filePath("mission.sqlite").toStdString();
  {
    std::ofstream out(capture, std::ios::binary);
    gen::WriteKissCapture(out, {.seed = 1, .frames = 2 * kDataFrames, .mission = true});
  }
  const std::string add = std::string(exe) + " archive add --archive " + archive + " " + capture + " 2>/dev/null";
  QElapsedTimer addTimer;
  addTimer.start();
  const int added = std::system(add.c_str());
  const double addMs = static_cast<double>(addTimer.nsecsElapsed()) / 1e6;
  const auto plotMs = [&](const std::string& pick, int& status) {
    const std::string command = std::string(exe) + " plot --archive " + archive + pick +
                                " --chart 0,1,2,3 --chart 11,12,13,14 --out " + dir.filePath("a.png").toStdString() +
                                " 2>/dev/null";
    return MedianMs(5, [&](int) { status = std::system(command.c_str()); });
  };
  int wholeStatus = 0, passStatus = 0;
  const double whole = plotMs("", wholeStatus);
  const double pass = plotMs(" --pass 1000", passStatus);
  std::printf("archive of %lld data frames (%lld bytes a frame; added in %.0f ms, exit status %d):\n",
              static_cast<long long>(kDataFrames),
              static_cast<long long>(std::filesystem::file_size(archive)) / static_cast<long long>(kDataFrames), addMs,
              added);
  std::printf("  kestavon plot, whole mission, 1600x900 PNG, whole process  %8.1f ms (exit status %d)\n", whole,
              wholeStatus);
  std::printf("  kestavon plot --pass 1000, whole process                   %8.1f ms (exit status %d)\n", pass,
              passStatus);
#ifdef KESTAVON_QT_CHARTS
  // The same number of points as the whole mission's 4 sensor and 4 power
  // channels: 4 x 500,000 and 4 x 400,000.
  const double charts = QtChartsMs({500'000, 500'000, 500'000, 500'000, 400'000, 400'000, 400'000, 400'000});
  std::printf("  Qt Charts, the same 3,600,000 points as 8 line series, 1600x900  %8.1f ms\n", charts);
  std::printf("  whole mission against Qt Charts: %.3f (target at most 0.05)\n", whole / charts);
#else
  std::printf("  (Qt Charts is not installed: no yardstick)\n");
#endif

  // The window in a process of its own, so that its peak memory is the
  // window's alone (Qt Charts' yardstick above takes several hundred MiB).
  std::fflush(stdout);
  const std::string window = std::string(self) + " --archive-window " + archive + " 2>/dev/null";
  if (const int status = std::system(window.c_str()); status != 0) std::printf("  window steps: exit status %d\n", status);
}

// The window over an archive, each step with its repaint: wheel steps in
// from the whole mission to a few minutes (every level of blocks, then
// records) and back out, pan sequences at several depths (as a drag moves
// the view, a tenth of it at a time), and a layout of the archive opened;
// then the process's peak memory. The worst step of each kind is the figure
// (at most 16 ms each, the first open and the layout at most 250 ms, memory
// at most 256 MiB).
void ArchiveWindowSteps(const std::string& archive) {
  // ARCHIVE may be a postgresql:// address: the engine is linked into this
  // bench, which does not sit beside the programs' module.
  archive::UseServerEngine(archive_postgres::PostgresEngine());
  TelemetryState state;
  plots_window::PlotsWindow window(state, {});
  plots_window::PlotCanvas* canvas = ShowEightChannels(window);
  plot::SourceChoice choice;
  choice.kind = plot::SourceChoice::Kind::Archive;
  choice.archivePath = archive;
  QElapsedTimer openTimer;
  openTimer.start();
  const QString opened = window.SetSource(choice);
  canvas->repaint();
  const double openMs = static_cast<double>(openTimer.nsecsElapsed()) / 1e6;
  // The passes are found, and the finer blocks read, on threads of their
  // own meanwhile; the steps are timed once they are in (each view drawn at
  // once before that is the coarsest level's).
  while (window.ReadingAhead() && openTimer.elapsed() < 10'000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const double readAheadMs = static_cast<double>(openTimer.nsecsElapsed()) / 1e6;
  const bool verbose = std::getenv("KESTAVON_SLOW_STEPS") != nullptr;
  // A step whose blocks or records are read in the background is drawn at
  // once from what was read before; the window draws it again when they are
  // in. Both drawings are steps the user waits for: the second is timed as
  // well (the wait between them is not: the window answers meanwhile), and
  // the worse of the two is the step's figure.
  const auto timed = [&](const char* what, const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    canvas->repaint();
    double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (window.ReadingAhead()) {
      while (window.ReadingAhead()) QApplication::processEvents(QEventLoop::AllEvents, 2);
      QElapsedTimer again;
      again.start();
      QApplication::processEvents();
      canvas->repaint();
      ms = std::max(ms, static_cast<double>(again.nsecsElapsed()) / 1e6);
    }
    if (verbose && ms > 16) std::printf("    slow %s step: %.1f ms, view %.0f s\n", what, ms, window.View().current().width());
    return ms;
  };
  // Zoom into the middle of a pass half-way through the mission, so that
  // the narrow views hold records.
  const std::vector<archive::PassSpan>& passes = window.Passes();
  const double anchor = passes.empty() ? window.View().full().begin
                                       : (static_cast<double>(passes[passes.size() / 2].start) +
                                          static_cast<double>(passes[passes.size() / 2].end)) / 2;
  window.View().FullView();
  canvas->repaint();
  std::vector<double> zoomIn, zoomOut, pan;
  while (window.View().current().width() > 300) {
    zoomIn.push_back(timed("zoom in", [&] { window.View().ZoomAt(anchor, 0.8); }));
  }
  while (window.View().current().width() < window.View().full().width()) {
    zoomOut.push_back(timed("zoom out", [&] { window.View().ZoomAt(anchor, 1.25); }));
  }
  for (const double width : {window.View().full().width(), 7 * 86400.0, 86400.0, 3 * 3600.0, 300.0}) {
    window.View().Show({anchor - width / 2, anchor + width / 2});
    canvas->repaint();
    for (int i = 0; i < 30; ++i) {
      pan.push_back(timed("pan", [&] { window.View().Pan((i < 20 ? 1 : -1) * window.View().current().width() / 10); }));
    }
  }
  const auto worst = [](const std::vector<double>& ms) { return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()); };
  const auto median = [](std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0.0 : ms[ms.size() / 2];
  };

  // A layout of the archive's whole mission, opened again and drawn.
  QTemporaryDir dir;
  const QString layout = dir.filePath("archive-layout.json");
  window.View().FullView();
  window.SaveLayout(layout);
  std::vector<double> layouts;
  for (int i = 0; i < 5; ++i) layouts.push_back(timed("layout", [&] { window.OpenLayout(layout); }));
  // Layouts of another pass or range of the archive shown, which read its
  // blocks anew (its passes are kept): one pass and the whole mission, by
  // turns.
  std::vector<double> anew;
  if (!passes.empty()) {
    plot::SourceChoice onePass = window.Layout().source;
    onePass.pass = passes[passes.size() / 2].number;
    const int passNumber = *onePass.pass;
    window.SetSource(onePass);
    const QString ofPass = dir.filePath("archive-pass-layout.json");
    window.SaveLayout(ofPass);
    for (int i = 0; i < 6; ++i) {
      anew.push_back(timed("layout of another pass", [&] { window.OpenLayout(i % 2 == 0 ? layout : ofPass); }));
    }
    if (window.Layout().source.pass != passNumber) std::printf("  (the pass's layout did not show pass %d)\n", passNumber);
  }

  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("  window 1600x900 over it%s (2 charts x 4 channels), each step with its repaint:\n",
              opened.isEmpty() ? "" : " (FAILED TO OPEN)");
  std::printf("    archive chosen as the source and drawn      %8.1f ms (first open; target 250)\n", openMs);
  std::printf("    its passes and finer blocks in after         %8.1f ms\n", readAheadMs);
  std::printf("    zoom in, whole mission to 5 min, %2zu steps  worst %6.2f ms, median %6.2f ms (target 16)\n",
              zoomIn.size(), worst(zoomIn), median(zoomIn));
  std::printf("    zoom out, back to the whole,     %2zu steps  worst %6.2f ms, median %6.2f ms (target 16)\n",
              zoomOut.size(), worst(zoomOut), median(zoomOut));
  std::printf("    pan at 5 depths,                %3zu steps  worst %6.2f ms, median %6.2f ms (target 16)\n",
              pan.size(), worst(pan), median(pan));
  std::printf("    layout of the archive opened and drawn       worst %6.2f ms, median %6.2f ms (target 250)\n",
              worst(layouts), median(layouts));
  std::printf("    layout of one pass or the whole, by turns    worst %6.2f ms, median %6.2f ms\n", worst(anew),
              median(anew));
  std::printf("    peak memory of the process                   %6ld MiB (target 256)\n", usage.ru_maxrss / 1024);
}

}  // namespace

// The window on the screen as it is after a hover, for a look at it (with
// ARCHIVE: over that archive, whole, with a limit on Gyro X and +X Curr):
//   xvfb-run -s "-screen 0 1700x1000x24" build/bench/plots_bench --screenshot shot.png [ARCHIVE]
int Screenshot(const char* path, const char* archive) {
  TelemetryState state;
  Fill(state);
  plots_window::PlotsWindow::Links links;
  links.limits = [] {
    LimitsTable table{};
    table[0] = ChannelLimits{std::nullopt, -1.3, 2.2, 2.3, 1};
    table[14] = ChannelLimits{std::nullopt, std::nullopt, 3000, 3200, 1};
    return table;
  };
  plots_window::PlotsWindow window(state, links);
  window.SetChannel(0, true);
  window.AddChart();
  for (int channel : {11, 12, 14}) window.SetChannel(channel, true);
  window.move(0, 0);
  window.resize(1600, 900);
  window.show();
  if (archive != nullptr) {
    plot::SourceChoice choice;
    choice.kind = plot::SourceChoice::Kind::Archive;
    choice.archivePath = archive;
    if (!window.SetSource(choice).isEmpty()) return 1;
  } else {
    window.View().Show({1459692000.0 + 6000, 1459692000.0 + 6 * 6000});
  }
  QApplication::processEvents();
  const QPoint at = window.Canvas()->rect().center();
  QMouseEvent move(QEvent::MouseMove, at, window.Canvas()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window.Canvas(), &move);
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(0).save(path) ? 0 : 1;
}

int main(int argc, char** argv) {
  // The window remembers its layout in the settings of the home it finds.
  const kestavon::bench::OwnHome ownHome;
  QApplication app(argc, argv);
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--screenshot") {
    return Screenshot(argv[2], argc == 4 ? argv[3] : nullptr);
  }
  // --archive: the archive's figures alone.
  if (argc == 2 && std::string(argv[1]) == "--qt-charts") {
#ifdef KESTAVON_QT_CHARTS
    std::printf("%.1f ms\n", QtChartsMs({500'000, 500'000, 500'000, 500'000, 400'000, 400'000, 400'000, 400'000}));
#endif
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--archive-window") {
    ArchiveWindowSteps(argv[2]);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--archive") {
    ArchiveWholeProcess(KESTAVON_EXE, argv[0]);
    return 0;
  }
  WindowSteps();
  rusage window{};
  ::getrusage(RUSAGE_SELF, &window);
  std::printf("  peak memory so far            %8ld MiB\n", window.ru_maxrss / 1024);
  LargeSeries();
  WholeProcess(KESTAVON_EXE);
  ArchiveWholeProcess(KESTAVON_EXE, argv[0]);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory with the 8 large series            %ld MiB\n", usage.ru_maxrss / 1024);
  return 0;
}
