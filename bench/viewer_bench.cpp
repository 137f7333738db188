// Response times of the window at the lists' full size of 10000 records:
// selecting a channel (chart rebuilt, window repainted), ticking "B", moving
// the record scroll bar by one, and reading a 10000-line server log through
// the open command against the same read without a window; on the chart over
// 10000 records, a wheel step, a pan step and switching the horizontal axis;
// then the longest stretch without an event pass while a 1 GB server log and
// a 100 MB KISS capture load through the open commands. Prints medians.
//
//   QT_QPA_PLATFORM=offscreen build/bench/viewer_bench [--no-large]
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#ifdef KESTAVON_QT_CHARTS
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif

#include "capture/server_log_reader.h"
#include "decode/channel_table.h"
#include "generator/capture_writers.h"
#include "viewer/chart/channel_chart.h"
#include "viewer/chart/draw_chart.h"
#include "viewer/window/form1.h"
#include "bench_home.h"

namespace {

using kestavon::Form1;

// A simulated server log of `lines` lines.
void WriteLog(const QString& path, int64_t lines) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  kestavon::gen::WriteServerLog(out, {.seed = 1, .frames = lines});
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds of `step`, run `times` times after one warm-up run.
double MedianMs(int times, const std::function<void(int)>& step) {
  step(-1);
  std::vector<double> ms;
  for (int i = 0; i < times; ++i) {
    QElapsedTimer timer;
    timer.start();
    step(i);
    ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  return Median(ms);
}

std::unique_ptr<Form1> NewWindow(const QString& logPath) {
  Form1::Options options;
  options.forms = kestavon::RegionalForms();
  options.programFolder = QStringLiteral("/nonexistent");
  options.openDialog = [logPath](const QString&) {
    return kestavon::OpenDialogOutcome{kestavon::OpenDialogOutcome::Kind::Selected, {logPath.toStdString()}};
  };
  options.messageBox = [](const QString&) {};
  options.quit = [] {};
  auto form = std::make_unique<Form1>(std::move(options));
  form->show();
  QApplication::processEvents();
  return form;
}

// Zoom, pan and axis switching on the chart as the user drives them, each
// step ending with the chart repainted.
void MeasureChartSteps(kestavon::ChannelChart& chart) {
  chart.SetView({2500, 7500});
  const QPoint at(300, 150);
  const double wheel = MedianMs(200, [&](int i) {
    // In and out by turns, so the view stays zoomed.
    QWheelEvent event(at, chart.mapToGlobal(at), QPoint(), QPoint(0, (i % 2 == 0) ? 120 : -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &event);
    chart.repaint();
  });
  std::printf("chart wheel step (zoom, relayout, repaint), 10000 records: median %.3f ms (limit 3 ms)\n", wheel);

  QMouseEvent press(QEvent::MouseButtonPress, at, chart.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&chart, &press);
  QPoint last = at;
  const double pan = MedianMs(200, [&](int i) {
    // Back and forth by 20 pixels.
    last = at + QPoint((i % 2 == 0) ? 20 : 0, 0);
    QMouseEvent move(QEvent::MouseMove, last, chart.mapToGlobal(last), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
    chart.repaint();
  });
  QMouseEvent release(QEvent::MouseButtonRelease, last, chart.mapToGlobal(last), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&chart, &release);
  std::printf("chart pan step (drag by 20 pixels, repaint), 10000 records: median %.3f ms (limit 3 ms)\n", pan);

  QAction* byTime = chart.ContextMenu()->findChild<QAction*>(QStringLiteral("chartAxisTime"));
  QAction* byRecord = chart.ContextMenu()->findChild<QAction*>(QStringLiteral("chartAxisRecords"));
  const double axis = MedianMs(40, [&](int i) {
    ((i % 2 == 0) ? byTime : byRecord)->trigger();
    chart.repaint();
  });
  byRecord->trigger();
  chart.ShowFullView();
  std::printf("chart axis switched (records / receive time, repaint), 10000 records: median %.3f ms (limit 10 ms)\n",
              axis);
}

#ifdef KESTAVON_QT_CHARTS
// The yardstick of a channel switch: Qt Charts showing the same records of
// the same channels as one line series in a view of the chart's size, each
// switch replacing the points, rescaling the value axis and repainting.
double QtChartsSwitchMs(const kestavon::TelemetryState& state, const int (&channels)[4], QSize size) {
  auto* series = new QLineSeries;
  auto* chart = new QChart;
  chart->addSeries(series);
  auto* x = new QValueAxis;
  auto* y = new QValueAxis;
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(x);
  series->attachAxis(y);
  chart->legend()->hide();
  QChartView view(chart);
  view.resize(size);
  view.show();
  QApplication::processEvents();
  return MedianMs(40, [&](int i) {
    const int channel = channels[(i + 4) % 4];
    const kestavon::RecordList& list = kestavon::ListOf(state, channel);
    const int n = kestavon::CountOf(state, channel);
    const auto slot = static_cast<size_t>(kestavon::Channel(channel).slot);
    QList<QPointF> points;
    points.reserve(n);
    double low = INFINITY, high = -INFINITY;
    for (int r = 1; r <= n; ++r) {
      const double v = list.at(r).Values[slot];
      points.append(QPointF(r, v));
      low = std::min(low, v);
      high = std::max(high, v);
    }
    series->replace(points);
    x->setRange(0.5, n + 0.5);
    y->setRange(low, high);
    view.repaint();
  });
}
#endif

struct LoadStretch {
  double longestMs = 0;  // longest time without an event pass
  double loadMs = 0;     // the whole open command
  long long passes = 0;
};

// One open command on a fresh window, watched by a timer that fires at every
// event pass; the stretches before the first and after the last pass count.
LoadStretch WatchLoad(const QString& path, bool kiss) {
  auto form = NewWindow(path);
  LoadStretch result;
  QElapsedTimer clock;
  qint64 last = 0;
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    result.longestMs = std::max(result.longestMs, (now - last) / 1e6);
    last = now;
    ++result.passes;
  });
  watcher.start();
  clock.start();
  if (kiss) {
    form->OnOpenKissFile();
  } else {
    form->OnOpenServerLog();
  }
  const qint64 end = clock.nsecsElapsed();
  result.longestMs = std::max(result.longestMs, (end - last) / 1e6);
  result.loadMs = end / 1e6;
  return result;
}

void PrintStretches(const char* what, const QString& path, bool kiss, int runs) {
  std::vector<double> longest;
  std::vector<double> load;
  long long passes = 0;
  for (int i = 0; i < runs; ++i) {
    const LoadStretch run = WatchLoad(path, kiss);
    longest.push_back(run.longestMs);
    load.push_back(run.loadMs);
    passes = run.passes;
  }
  std::printf("%s through the open command: longest stretch without an event pass median %.1f ms "
              "(worst %.1f ms, limit 100 ms), load median %.0f ms, %lld passes\n",
              what, Median(longest), *std::max_element(longest.begin(), longest.end()), Median(load), passes);
}

}  // namespace

int main(int argc, char** argv) {
  const kestavon::bench::OwnHome ownHome;
  bool large = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-large") == 0) large = false;
  }
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));

  QTemporaryDir dir;
  // Every tick of a pass brings a sensor frame, every second tick a power
  // frame, and every tenth and fifteenth one more: 50 lines per 30 ticks.
  // 20000 ticks fill both lists; frames past a full list are dropped.
  const QString fullLog = dir.filePath("full.log");
  const QString tenThousand = dir.filePath("10k.log");
  WriteLog(fullLog, 2 * kestavon::kRecordCapacity * 50 / 30 + 50);
  WriteLog(tenThousand, 10000);

  // Full lists: 10000 sensor and 10000 power records.
  auto form = NewWindow(fullLog);
  form->OnOpenServerLog();
  const int sensors = form->State().SensorCount;
  const int powers = form->State().PowerCountValue();
  std::printf("records: %d sensor, %d power\n", sensors, powers);
  if (sensors < kestavon::kRecordCapacity || powers < kestavon::kRecordCapacity) {
    std::fprintf(stderr, "viewer_bench: the lists are not full, so the figures are not at full size\n");
    return 1;
  }

  QCheckBox* check = form->BarsCheck();
  const int channels[] = {3, 5, 14, 20};
  for (const bool bars : {true, false}) {
    check->blockSignals(true);
    check->setChecked(bars);
    check->blockSignals(false);
    const double ms = MedianMs(40, [&](int i) {
      form->OnChannelSelected(channels[(i + 4) % 4]);
      form->repaint();
    });
    std::printf("select a channel (%s), chart rebuilt and window repainted: median %.2f ms\n",
                bars ? "bars" : "line", ms);
  }
  {
    // The chart alone, as the channel switch rebuilds it, beside Qt Charts.
    check->setChecked(false);
    kestavon::ChannelChart* chart = form->Chart();
    const double ours = MedianMs(40, [&](int i) {
      form->OnChannelSelected(channels[(i + 4) % 4]);
      chart->repaint();
    });
    std::printf("select a channel (line), chart rebuilt and repainted (%dx%d): median %.2f ms\n", chart->width(),
                chart->height(), ours);
    const double fill = MedianMs(40, [&](int i) {
      kestavon::DrawChart(*chart, form->State(), channels[(i + 4) % 4], false);
    });
    std::printf("  of which filling the chart's rows: median %.2f ms\n", fill);
#ifdef KESTAVON_QT_CHARTS
    const double charts = QtChartsSwitchMs(form->State(), channels, chart->size());
    std::printf("  Qt Charts, the same line in a view of the same size: median %.2f ms; ours %.2f of it "
                "(target at most 0.5)\n", charts, ours / charts);
#else
    std::printf("  (Qt Charts is not installed: no yardstick)\n");
#endif
  }
  const double chartOnly = MedianMs(40, [&](int) {
    form->Chart()->update();
    form->Chart()->repaint();
  });
  std::printf("  of which repainting the chart alone (10000 rows): median %.2f ms\n", chartOnly);
  const double tick = MedianMs(40, [&](int) {
    check->click();
    form->repaint();
  });
  std::printf("tick \"B\", chart rebuilt and window repainted: median %.2f ms\n", tick);

  QScrollBar* scroll = form->findChild<QScrollBar*>(QStringLiteral("HScroll1"));
  scroll->setValue(1);
  const double step = MedianMs(200, [&](int) { scroll->setValue(scroll->value() + 1); });
  std::printf("scroll bar moved by one (OnScroll): median %.3f ms\n", step);
  const double stepPainted = MedianMs(200, [&](int) {
    scroll->setValue(scroll->value() + 1);
    form->repaint();
  });
  std::printf("scroll bar moved by one, window repainted: median %.2f ms\n", stepPainted);

  form->OnChannelSelected(kestavon::Form1::kDefaultChannel);
  form->repaint();
  MeasureChartSteps(*form->Chart());
  form.reset();

  // A 10000-line log: headless against the open command with the window shown.
  const double headless = MedianMs(5, [&](int) {
    kestavon::TelemetryState state;
    kestavon::RegionalForms forms;
    kestavon::FrameDecoder context(state, forms);
    kestavon::ReadServerLog(tenThousand.toStdString(), context);
  });
  std::vector<double> windowed;
  for (int i = 0; i < 6; ++i) {
    auto fresh = NewWindow(tenThousand);
    QElapsedTimer timer;
    timer.start();
    fresh->OnOpenServerLog();
    if (i > 0) windowed.push_back(timer.nsecsElapsed() / 1e6);
  }
  const double shown = Median(windowed);
  std::printf("10000-line server log read headless: median %.1f ms\n", headless);
  std::printf("10000-line server log read through the open command, window shown: median %.1f ms "
              "(limit 2 x headless + 50 = %.1f ms)\n", shown, 2 * headless + 50);
  if (!large) return 0;

  // Large inputs: the window must keep answering while they load.
  const QString bigLog = dir.filePath("big.log");
  const QString bigKiss = dir.filePath("big.kss");
  {
    std::ofstream log(bigLog.toStdString(), std::ios::binary);
    kestavon::gen::WriteServerLog(log, {.seed = 3, .frames = 0, .minBytes = 1'000'000'000});
    std::ofstream kiss(bigKiss.toStdString(), std::ios::binary);
    kestavon::gen::WriteKissCapture(kiss, {.seed = 3, .frames = 0, .minBytes = 100'000'000});
  }
  PrintStretches("1 GB server log", bigLog, false, 3);
  PrintStretches("100 MB KISS capture", bigKiss, true, 5);
  QFile::remove(bigLog);
  QFile::remove(bigKiss);
  return 0;
}
