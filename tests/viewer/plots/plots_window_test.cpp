/*
 * Drives PlotsWindow over a scripted TelemetryState and over small archives written with
 * ArchiveStore. Before each test, init clears the user settings, since the window remembers its
 * layout, size and range there, then fills state_ and opens a 1000 × 700 window whose showRecord
 * link appends to shown_. PointAt maps a chart and a time to a canvas point using the canvas
 * geometry and the shared view, and the tests use it to drive drags, drops, wheel and clicks. The
 * cases cover chart building from the channel list, zoom history, nearest-record picks, layouts,
 * exports, archive sources with passes found in the background, time ranges, sizing, file
 * questions and limit line colours.
 */
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QToolBar>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "archive_open/open_archive.h"
#include "decode/channel_table.h"
#include "viewer/plots/plot_canvas.h"
#include "viewer/plots/plot_content.h"
#include "viewer/plots/plots_window.h"
#include "viewer/window/form1.h"

using namespace kestavon;
using kestavon::plots_window::PlotsWindow;

namespace {

const double kStart = 1459692000;  // 2016-04-03 14:00:00 UTC

// Sensor records every 10 s for two passes an hour apart; record 7 has no
// receive time. Gyro X is the record number, Magn Z ten times it.
void Fill(TelemetryState& state) {
  // Records 1..30 fall at kStart + 0..290 s and records 31..60 one hour later; record 31 is at
  // kStart + 3600 with Magn Z 310.
  int n = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 30; ++i) {
      TlmRecord& record = state.SensorRecs.slot(++n);
      const time_t t = static_cast<time_t>(kStart + pass * 3600 + i * 10);
      char text[32];
      // gmtime and this format give a UTC text such as the record times the window parses.
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
      record.RxTime = n == 7 ? "" : text;
      record.Values[0] = n;
      record.Values[5] = 10.0 * n;
    }
  }
  // Sixty records in all; slot() is filled from 1 because n is increased before each use.
  state.SensorCount = n;
}

// An archive of two passes an hour apart: a sensor frame every 10 s whose
// Gyro X is its number in the pass, a power frame every 20 s.
void FillArchive(const std::string& path) {
  // Opens the archive for adding and stores 60 frames in one batch from one source, then commits.
  std::unique_ptr<archive::ArchiveStore> store;
  QVERIFY(archive::OpenArchive(path, archive::OpenMode::Adding, store).ok());
  QVERIFY(store->BeginBatch("", 1).ok());
  QVERIFY(store->BeginSource("/data/a.kss").ok());
  const std::vector<uint8_t> bytes = {3, 1, 2};
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 30; ++i) {
      std::array<double, 13> values{};
      values[0] = i;
      archive::ArchivedFrame frame;
      frame.rxText = "t";
      frame.rxUtc = static_cast<int64_t>(kStart) + pass * 3600 + i * 10;
      frame.bytes = bytes;
      // Even i gives a power frame and odd i a sensor frame, so sensor frames fall at 10, 30, …,
      // 290 s of each pass.
      frame.kind = i % 2 == 0 ? archive::FrameKind::Power : archive::FrameKind::Sensor;
      // Sensor frames carry the first 11 values and power frames all 13; only values[0] is
      // non-zero, so Magn Z reads 0 in archive exports.
      frame.values = std::span<const double>(values.data(), frame.kind == archive::FrameKind::Power ? 13 : 11);
      bool added = false;
      // The added flag is not checked; each frame only has to be stored without error.
      QVERIFY(store->Add(frame, added).ok());
    }
  }
  QVERIFY(store->Commit().ok());
}

QPoint PointAt(const PlotsWindow& window, int chart, double time) {
  const auto& g = window.Canvas()->Geometry();
  // View() is non-const, hence the cast on the const window.
  const plot::TimeRange view = const_cast<PlotsWindow&>(window).View().current();
  const double x = g.left + (time - view.begin) / view.width() * g.width;
  // x is rounded to the nearest pixel; y is the vertical centre of the chosen chart's plot.
  return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(g.plots[static_cast<size_t>(chart)].center().y()));
}

}  // namespace

class PlotsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Clears remembered layouts and window sizes so every test starts from the defaults.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "kestavon", "kestavon").clear();
    state_ = std::make_unique<TelemetryState>();
    Fill(*state_);
    shown_.clear();
    PlotsWindow::Links links;
    links.showRecord = [this](int record) { shown_.push_back(record); };
    window_ = std::make_unique<PlotsWindow>(*state_, links);
    window_->resize(1000, 700);
    window_->show();
    // Geometry for PointAt exists only once the window has been laid out and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanup() { window_.reset(); }

  void channelChecksBuildTheCurrentChart() {
    auto* list = window_->findChild<QListWidget*>("Channels");
    // Channels are listed by number, name and unit; item 20 shows the layout of that text.
    QCOMPARE(list->count(), 24);
    QCOMPARE(list->item(20)->text(), QString("20  5V Curr  (mA)"));
    // The first chart shows Magn Z, as the main window does after a load.
    QCOMPARE(list->item(5)->checkState(), Qt::Checked);
    // Checking item 0 adds channel 0 after channel 5, so the first chart holds {5, 0}.
    list->item(0)->setCheckState(Qt::Checked);
    // The new chart becomes current, and the list then shows its checks.
    window_->AddChart();
    QCOMPARE(list->item(5)->checkState(), Qt::Unchecked);  // the new chart is empty
    list->item(23)->setCheckState(Qt::Checked);
    const auto channelsOf = [this](int chart) {
      std::vector<int> out;
      const plot::PlotLayout layout = window_->Layout();
      for (const auto& c : layout.charts[static_cast<size_t>(chart)].channels) out.push_back(c.channel);
      return out;
    };
    QCOMPARE(channelsOf(0), (std::vector<int>{5, 0}));
    QCOMPARE(channelsOf(1), (std::vector<int>{23}));
    // Moving the current chart up by one puts {23} first and keeps it current.
    window_->MoveChart(-1);
    QCOMPARE(channelsOf(0), (std::vector<int>{23}));
    QCOMPARE(window_->CurrentChart(), 0);
    // RemoveChart removes the current chart, {23}, and leaves {5, 0}, whose checks the list shows
    // again.
    window_->RemoveChart();
    QCOMPARE(window_->Layout().charts.size(), size_t{1});
    QCOMPARE(channelsOf(0), (std::vector<int>{5, 0}));
    list->item(5)->setCheckState(Qt::Unchecked);
    QCOMPARE(channelsOf(0), (std::vector<int>{0}));
  }

  void aChannelDraggedOntoAChartJoinsIt() {
    auto* list = window_->findChild<QListWidget*>("Channels");
    // The list's drag data for row 12 carries the channel number as text under kChannelMimeType.
    const std::unique_ptr<QMimeData> dragged(list->model()->mimeData({list->model()->index(12, 0)}));
    QVERIFY(dragged);
    QCOMPARE(dragged->data(plots_window::kChannelMimeType), QByteArray("12"));
    window_->AddChart();  // now current: the second, empty chart
    // Repainting updates the canvas geometry to include the new chart before positions are
    // computed from it.
    window_->Canvas()->repaint();
    const auto drop = [&](QPoint at, const QMimeData* mime) {
      QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(window_->Canvas(), &enter);
      // Like a real drag, the drop is sent only if the enter event was accepted.
      if (!enter.isAccepted()) return false;
      QDropEvent event(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(window_->Canvas(), &event);
      window_->Canvas()->repaint();
      return true;
    };
    const auto channelsOf = [this](int chart) {
      std::vector<int> out;
      const plot::PlotLayout layout = window_->Layout();
      for (const auto& c : layout.charts[static_cast<size_t>(chart)].channels) out.push_back(c.channel);
      return out;
    };
    // A drop on chart 0 adds channel 12 to it and makes it the current chart, whose checks the
    // list then shows.
    QVERIFY(drop(PointAt(*window_, 0, kStart + 100), dragged.get()));
    QCOMPARE(channelsOf(0), (std::vector<int>{5, 12}));
    QCOMPARE(window_->CurrentChart(), 0);
    QCOMPARE(list->item(12)->checkState(), Qt::Checked);
    // Below the last chart: a chart of its own.
    const QRectF last = window_->Canvas()->Geometry().plots.back();
    // Ten pixels below the last plot is outside every chart, so the drop starts a third chart.
    QVERIFY(drop(QPoint(static_cast<int>(last.center().x()), static_cast<int>(last.bottom()) + 10), dragged.get()));
    QCOMPARE(window_->Layout().charts.size(), size_t{3});
    QCOMPARE(channelsOf(2), (std::vector<int>{12}));
    // Anything else is not taken.
    QMimeData text;
    text.setText("12");
    // Plain text is refused on enter, so no chart is added.
    QVERIFY(!drop(PointAt(*window_, 0, kStart + 100), &text));
    QCOMPARE(window_->Layout().charts.size(), size_t{3});
  }

  void moreRecordsWidenTheFullViewAndKeepTheZoom() {
    auto& view = window_->View();
    // Zooms into 10..50 s before a record is added, so the zoom and its history are checked after
    // Reload.
    view.Show({kStart + 10, kStart + 50});
    TlmRecord& record = state_->SensorRecs.slot(++state_->SensorCount);
    // Record 61 lies three hours after the start and widens the full range to kStart + 3 × 3600.
    record.RxTime = "2016-04-03 17:00:00";
    record.Values[5] = 1;
    window_->Reload();
    QCOMPARE(view.current(), (plot::TimeRange{kStart + 10, kStart + 50}));
    QVERIFY(view.CanGoBack());
    QCOMPARE(view.full().end, kStart + 3 * 3600);
  }

  void theRecordWithoutReceiveTimeIsCountedInANote() {
    // Record 7 is the one without a receive time.
    QCOMPARE(window_->Note(), QString("1 records without a receive time are not shown"));
  }

  void wheelKeysDragAndBandMoveTheSharedView() {
    auto& view = window_->View();
    const plot::TimeRange full = view.current();
    QCOMPARE(full.begin, kStart);
    // The full view runs from record 1 to record 60, kStart + 3600 + 290.
    QCOMPARE(full.end, kStart + 3600 + 290);
    plots_window::PlotCanvas* canvas = window_->Canvas();
    const QPoint middle = PointAt(*window_, 0, kStart + 1000);
    QWheelEvent wheel(middle, canvas->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // One wheel step of 120 up zooms in by more than a fifth while keeping the time under the
    // pointer within width/500.
    QApplication::sendEvent(canvas, &wheel);
    QVERIFY(view.current().width() < full.width() * 0.81);
    QVERIFY(std::abs(canvas->TimeAt(middle.x()) - (kStart + 1000)) < full.width() / 500);

    // Home shows the full range, Backspace goes back in history and Alt+Right goes forward again.
    QTest::keyClick(canvas, Qt::Key_Home);
    QCOMPARE(view.current(), full);
    QTest::keyClick(canvas, Qt::Key_Backspace);
    QVERIFY(view.current().width() < full.width());
    QTest::keyClick(canvas, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(view.current(), full);

    // A drag of 100 pixels to the left shows later times, in one history step.
    const plot::TimeRange before = view.current();
    const QPoint from = PointAt(*window_, 0, kStart + 2000);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(canvas, from - QPoint(50, 0));
    QTest::mouseMove(canvas, from - QPoint(100, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from - QPoint(100, 0));
    // A 100-pixel drag moves the view by 100/plot width of its span; the two moves form one
    // history step, as ZoomBack later shows.
    const double shift = 100 / canvas->Geometry().width * before.width();
    QVERIFY(std::abs(view.current().begin - (before.begin + shift)) < 1e-6 * before.width());
    // Another channel keeps the view and its history.
    const plot::TimeRange dragged = view.current();
    // Adding a channel keeps the view and its history.
    window_->SetChannel(0, true);
    QCOMPARE(view.current(), dragged);
    window_->findChild<QAction*>("ZoomBack")->trigger();
    QCOMPARE(view.current(), before);

    // Shift and a sweep from 14:01 to 14:03 show just that.
    const QPoint a = PointAt(*window_, 0, kStart + 60), b = PointAt(*window_, 0, kStart + 180);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::ShiftModifier, a);
    QTest::mouseMove(canvas, b);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ShiftModifier, b);
    QVERIFY(std::abs(view.current().begin - (kStart + 60)) < full.width() / 500);
    QVERIFY(std::abs(view.current().end - (kStart + 180)) < full.width() / 500);
  }

  void hoverAndClickFindTheNearestRecord() {
    plots_window::PlotCanvas* canvas = window_->Canvas();
    // kStart + 3600 + 52 s is 2 s from the record at +50 and 8 s from the one at +60.
    QTest::mouseMove(canvas, PointAt(*window_, 0, kStart + 3600 + 52));
    QVERIFY(canvas->HoverTime().has_value());
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, PointAt(*window_, 0, kStart + 3600 + 52));
    // 14:00:50 of the second pass is its sixth record: 30 + 6.
    QCOMPARE(shown_, (std::vector<int>{36}));
  }

  void layoutsSaveOpenAndComeBackWithTheWindow() {
    QTemporaryDir dir;
    window_->AddChart();
    window_->SetChannel(12, true);
    window_->View().Show({kStart + 100, kStart + 200});
    const QString path = dir.filePath("two.json");
    // SaveLayout returns its message; an empty string from OpenLayout means success.
    QCOMPARE(window_->SaveLayout(path), path + " has been written");
    const plot::PlotLayout saved = window_->Layout();

    // A layout with an unknown version number is refused and leaves the current layout as it was.
    std::ofstream(dir.filePath("bad.json").toStdString()) << "{\"kestavon_plot_layout\": 7, \"charts\": []}";
    QCOMPARE(window_->OpenLayout(dir.filePath("bad.json")),
             dir.filePath("bad.json") + " is not a plot layout: layout version 7 is not known");
    QCOMPARE(window_->Layout(), saved);
    QVERIFY(window_->OpenLayout(dir.filePath("missing.json")).contains("No such file"));

    window_->RemoveChart();
    QCOMPARE(window_->OpenLayout(path), QString());
    QCOMPARE(window_->Layout().charts, saved.charts);
    QCOMPARE(window_->View().current(), (plot::TimeRange{kStart + 100, kStart + 200}));

    // Closed and opened again: the same charts, size and range.
    window_->resize(900, 650);
    window_->close();
    // Closing saves the charts, size and range, and a new window reads them back from the user
    // settings.
    window_.reset();
    PlotsWindow again(*state_, {});
    QCOMPARE(again.Layout().charts, saved.charts);
    QCOMPARE(again.size(), QSize(900, 650));
    QCOMPARE(again.View().current(), (plot::TimeRange{kStart + 100, kStart + 200}));

    // Over records of another day the remembered range would be empty: the
    // window shows them whole.
    TelemetryState later;
    Fill(later);
    for (int n = 1; n <= later.SensorCount; ++n) {
      TlmRecord& record = later.SensorRecs.slot(n);
      // Keeps the time of day (from character 10 on) and moves each record to a later day, so the
      // remembered range holds no records.
      if (!record.RxTime.empty()) record.RxTime = "2016-05-01" + record.RxTime.str().substr(10);
    }
    PlotsWindow other(later, {});
    QCOMPARE(other.Layout().charts, saved.charts);
    QCOMPARE(other.View().current(), other.View().full());
  }

  void exportsTheVisibleRange() {
    QTemporaryDir dir;
    // The view spans kStart + 3600..3620, so records 31..33 are exported with Magn Z 310..330, the
    // only channel shown.
    window_->View().Show({kStart + 3600, kStart + 3600 + 20});
    const QString csv = dir.filePath("v.csv");
    QCOMPARE(window_->Export(csv), csv + " has been written");
    std::ifstream in(csv.toStdString(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The archive export's form: these records carry no on-board time.
    QCOMPARE(text, std::string("rx_utc,list,obc_time,Magn Z (mG)\n"
                               "2016-04-03T15:00:00Z,sensor,,310\n"
                               "2016-04-03T15:00:10Z,sensor,,320\n"
                               "2016-04-03T15:00:20Z,sensor,,330\n"));
    const QString png = dir.filePath("v.png");
    QCOMPARE(window_->Export(png), png + " has been written");
    // The PNG has the canvas's size.
    QCOMPARE(QImage(png).size(), window_->Canvas()->size());
    // Any extension other than .png, .svg or .csv is refused and no file is written.
    QVERIFY(window_->Export(dir.filePath("v.bmp")).endsWith("was not written: export to .png, .svg or .csv"));
    QVERIFY(!QFile::exists(dir.filePath("v.bmp")));
  }

  void theArchiveIsASourceWholeOrOnePass() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.sqlite").toStdString();
    FillArchive(path);
    PlotsWindow::Links links;
    links.showRecord = [this](int record) { shown_.push_back(record); };
    // An archive source without a path uses the one this link returns.
    links.archivePath = [path] { return path; };
    PlotsWindow window(*state_, links);
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.SetChannel(0, true);

    plot::SourceChoice choice;
    choice.kind = plot::SourceChoice::Kind::Archive;
    QCOMPARE(window.SetSource(choice), QString());
    QCOMPARE(window.Layout().source.archivePath, path);
    // The plot is there at once; the passes come in behind it, and only
    // then can one be chosen.
    QCOMPARE(window.View().full(), (plot::TimeRange{kStart + 10, kStart + 3600 + 290}));
    auto* passBox = window.findChild<QComboBox*>("PlotPass");
    QVERIFY(window.Passes().empty());
    QVERIFY(!passBox->isEnabled());
    // Passes are found in the background; the combo then holds one entry more than the two passes.
    QTRY_COMPARE(window.Passes().size(), size_t{2});
    QCOMPARE(passBox->count(), 3);
    QVERIFY(passBox->isEnabled());
    window.Canvas()->repaint();
    // A click picks no record of this session.
    QTest::mouseClick(window.Canvas(), Qt::LeftButton, {}, PointAt(window, 0, kStart + 100));
    QVERIFY(shown_.empty());

    choice.pass = 2;
    QCOMPARE(window.SetSource(choice), QString());
    // Pass 2 alone spans 3600 + 10..290.
    QCOMPARE(window.View().full(), (plot::TimeRange{kStart + 3600 + 10, kStart + 3600 + 290}));
    QCOMPARE(window.findChild<QComboBox*>("PlotPass")->currentIndex(), 2);
    // CSV in the archive export's form, of the records in view.
    window.View().Show({kStart + 3600 + 100, kStart + 3600 + 200});
    const QString csv = dir.filePath("v.csv");
    QCOMPARE(window.Export(csv), csv + " has been written");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.front().startsWith("rx_utc,list,obc_time,Gyro X (d/s)"));
    // The view holds sensor records at 3610, 3630, 3650, 3670 and 3690 s past the start: a header
    // plus 5 lines.
    QCOMPARE(lines.size(), 1 + 5);  // the 5 sensor records in view; no power channel is shown
    // Never over the archive.
    QVERIFY(window.Export(QString::fromStdString(path) + ".csv").endsWith("has been written"));
    QVERIFY(window.Export(dir.filePath("a.sqlite")).endsWith("was not written: export to .png, .svg or .csv"));

    // The layout keeps the source and the pass.
    const QString layout = dir.filePath("l.json");
    window.SaveLayout(layout);
    PlotsWindow again(*state_, {});
    QCOMPARE(again.OpenLayout(layout), QString());
    QCOMPARE(again.Layout().source, window.Layout().source);
    QCOMPARE(again.View().full(), window.View().full());

    // An archive that cannot be read: said, and the source stays.
    choice.archivePath = dir.filePath("none.sqlite").toStdString();
    QVERIFY(window.SetSource(choice).contains("no archive there"));
    QCOMPARE(window.Layout().source.archivePath, path);
    QCOMPARE(window.SetSource({}), QString());
    QCOMPARE(window.Layout().source.kind, plot::SourceChoice::Kind::Session);
    QCOMPARE(window.View().full().begin, kStart);
  }

  void aPassIsShownAtOnceAndTheWindowMayCloseWhileThePassesAreFound() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.sqlite").toStdString();
    FillArchive(path);
    plot::SourceChoice choice;
    choice.kind = plot::SourceChoice::Kind::Archive;
    choice.archivePath = path;
    {
      // A pass is looked up among the passes before it is shown.
      PlotsWindow window(*state_, {});
      choice.pass = 2;
      // With a pass requested, the passes are looked up before SetSource returns, so they are
      // known at once.
      QCOMPARE(window.SetSource(choice), QString());
      QCOMPARE(window.Passes().size(), size_t{2});
      QCOMPARE(window.View().full(), (plot::TimeRange{kStart + 3600 + 10, kStart + 3600 + 290}));
      QCOMPARE(window.findChild<QComboBox*>("PlotPass")->currentIndex(), 2);
    }
    // Closed before its passes are in: what is found goes nowhere.
    for (int i = 0; i < 5; ++i) {
      auto window = std::make_unique<PlotsWindow>(*state_, PlotsWindow::Links{});
      choice.pass.reset();
      QCOMPARE(window->SetSource(choice), QString());
      if (i % 2 == 1) QTest::qWait(i);
      window.reset();
      QTest::qWait(20);
    }
  }

  void aLayoutOfTheArchiveShownKeepsWhatWasReadOfIt() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.sqlite").toStdString();
    FillArchive(path);
    PlotsWindow::Links links;
    links.archivePath = [path] { return path; };
    PlotsWindow window(*state_, links);
    window.SetChannel(0, true);
    plot::SourceChoice choice;
    choice.kind = plot::SourceChoice::Kind::Archive;
    choice.pass = 2;
    QCOMPARE(window.SetSource(choice), QString());
    const QString ofPass = dir.filePath("pass.json");
    window.SaveLayout(ofPass);
    choice.pass.reset();
    QCOMPARE(window.SetSource(choice), QString());
    const QString whole = dir.filePath("whole.json");
    window.SaveLayout(whole);
    const plot::TimeRange full = window.View().full();
    // Its passes, found behind the plot, are in.
    QTRY_VERIFY(!window.ReadingAhead());
    QCOMPARE(window.Passes().size(), size_t{2});

    // The archive gone from where it was: the source shown reads nothing
    // anew for a layout of it, which keeps its own view.
    std::filesystem::rename(path, path + ".moved");
    window.View().Show({kStart + 100, kStart + 200});
    // The layout names the source already shown, so nothing is read anew and its own full view
    // replaces the shown range.
    QCOMPARE(window.OpenLayout(whole), QString());
    QCOMPARE(window.Layout().source.kind, plot::SourceChoice::Kind::Archive);
    QCOMPARE(window.Layout().source.archivePath, path);
    QTRY_COMPARE(window.Passes().size(), size_t{2});
    QCOMPARE(window.View().full(), full);
    QCOMPARE(window.View().current(), full);
    // No status line starting with Archive: means no error was reported.
    QVERIFY(!window.findChild<QLabel*>("PlotsStatus")->text().startsWith("Archive:"));
    // Another pass of it is read over the connection open, with the
    // passes read before.
    QCOMPARE(window.OpenLayout(ofPass), QString());
    QVERIFY(!window.findChild<QLabel*>("PlotsStatus")->text().startsWith("Archive:"));
    QCOMPARE(window.Layout().source.pass, std::optional<int>(2));
    QTRY_COMPARE(window.Passes().size(), size_t{2});
    QCOMPARE(window.View().full(), (plot::TimeRange{kStart + 3600 + 10, kStart + 3600 + 290}));
    // Choosing the source again reads the archive anew: it is not there.
    choice.pass.reset();
    QVERIFY(window.SetSource(choice).contains("no archive there"));
    QCOMPARE(window.Layout().source.pass, std::optional<int>(2));
  }

  void theArchiveTakesATimeRange() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.sqlite").toStdString();
    FillArchive(path);
    PlotsWindow::Links links;
    links.archivePath = [path] { return path; };
    PlotsWindow window(*state_, links);
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A range is refused while the archive is not the source.
    QVERIFY(window.SetArchiveRange("2016-04-03", "").startsWith("A time range limits the archive"));
    plot::SourceChoice archive;
    archive.kind = plot::SourceChoice::Kind::Archive;
    QCOMPARE(window.SetSource(archive), QString());
    // Sensor records (the channel shown) at 10, 30, ... 290 s of each pass.
    const plot::TimeRange whole{kStart + 10, kStart + 3600 + 290};
    QCOMPARE(window.View().full(), whole);

    struct Case {
      QString from, to;
      QString error;  // the message's start; empty: taken
      plot::TimeRange full;  // of the records shown after
    };
    const Case cases[] = {
        {"2016-04-03T15:00:00Z", "", "", {kStart + 3610, kStart + 3890}},
        {"", "2016-04-03 14:02:00", "", {kStart + 10, kStart + 110}},
        {"2016-04-03", "2016-04-03", "", whole},  // a date alone: the whole day
        {"2016-04-03T14:01:00+01:00", "2016-04-03T14:02:00Z", "", {kStart + 10, kStart + 110}},
        {"yesterday", "", "From \"yesterday\" is not a time", whole},
        {"", "2016-13-01", "To \"2016-13-01\" is not a time", whole},
        {"2016-04-03T15:00:00Z", "2016-04-03T14:00:00Z", "From is after To", whole},
        {"2016-04-04", "", "Archive: " + QString::fromStdString(path) + " holds no records between 2016-04-04T00:00:00Z and its end", whole},
    };
    // Every case starts again from the archive without a range, so an error leaves the whole span
    // in view and nothing carries over from the case before.
    for (const Case& c : cases) {
      QCOMPARE(window.SetSource(archive), QString());
      const QString said = window.SetArchiveRange(c.from, c.to);
      QVERIFY2(c.error.isEmpty() ? said.isEmpty() : said.startsWith(c.error), qPrintable(c.from + " " + c.to + ": " + said));
      QCOMPARE(window.View().full(), c.full);
      if (!c.error.isEmpty()) QCOMPARE(window.findChild<QLabel*>("PlotsStatus")->text(), said);
    }

    // Typed into the entries; a pass picked keeps the range; kept in a layout.
    auto* from = window.findChild<QLineEdit*>("PlotFrom");
    auto* to = window.findChild<QLineEdit*>("PlotTo");
    QVERIFY(from->isEnabled());
    // A range without records keeps what was typed, to be mended.
    from->clear();
    to->clear();
    QTest::keyClicks(from, "2016-04-05");
    QTest::keyClicks(to, "2016-04-06T01:00:00Z");
    // Return in the To entry applies both entries; a range without records keeps the text so it
    // can be corrected.
    QTest::keyClick(to, Qt::Key_Return);
    QCOMPARE(window.findChild<QLabel*>("PlotsStatus")->text(),
             "Archive: " + QString::fromStdString(path) +
                 " holds no records between 2016-04-05T00:00:00Z and 2016-04-06T01:00:00Z");
    QCOMPARE(from->text(), QString("2016-04-05"));
    QCOMPARE(to->text(), QString("2016-04-06T01:00:00Z"));
    QCOMPARE(window.View().full(), whole);
    from->clear();
    to->clear();
    QTest::keyClicks(from, "2016-04-03T14:00:50Z");
    QTest::keyClicks(to, "2016-04-03T15:01:00Z");
    QTest::keyClick(to, Qt::Key_Return);
    // Sensor records from 50 s up to 3650 s, the last before 3660.
    QCOMPARE(window.View().full(), (plot::TimeRange{kStart + 50, kStart + 3650}));
    archive = window.Layout().source;
    archive.pass = 2;
    QCOMPARE(window.SetSource(archive), QString());
    // The range stays when a pass is picked: pass 2 within the range is 3610..3650.
    QCOMPARE(window.View().full(), (plot::TimeRange{kStart + 3610, kStart + 3650}));
    // CSV of a view wider than the pass and range: their records alone.
    window.View().Show({kStart - 100, kStart + 5000});
    const QString csv = dir.filePath("r.csv");
    QCOMPARE(window.Export(csv), csv + " has been written");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the three records of pass and range are written, with Magn Z 0 from the archive's
    // values.
    QCOMPARE(QString::fromUtf8(file.readAll()), QString("rx_utc,list,obc_time,Magn Z (mG)\n"
                                                       "2016-04-03T15:00:10Z,sensor,,0\n"
                                                       "2016-04-03T15:00:30Z,sensor,,0\n"
                                                       "2016-04-03T15:00:50Z,sensor,,0\n"));
    const QString layout = dir.filePath("range.json");
    window.SaveLayout(layout);
    PlotsWindow again(*state_, links);
    QCOMPARE(again.OpenLayout(layout), QString());
    // The layout stores the typed bounds, 50 and 3660 s past the start, not the times of the first
    // and last records.
    QCOMPARE(again.Layout().source.from, std::optional<double>(kStart + 50));
    QCOMPARE(again.Layout().source.to, std::optional<double>(kStart + 3660));
    QCOMPARE(again.findChild<QLineEdit*>("PlotTo")->text(), QString("2016-04-03T15:01:00Z"));
    QCOMPARE(again.View().full(), (plot::TimeRange{kStart + 3610, kStart + 3650}));
    QCOMPARE(again.SetSource({}), QString());
    // The range entries are enabled only while the archive is the source.
    QVERIFY(!again.findChild<QLineEdit*>("PlotFrom")->isEnabled());
  }

  void theMainWindowOpensItFromTheViewMenu() {
    Form1 form;
    auto* action = form.findChild<QAction*>("MnuPlots");
    QVERIFY(action != nullptr);
    // The & mnemonic marker is removed before comparing.
    QCOMPARE(action->text().remove('&'), QString("Plots…"));
    form.show();
    form.move(300, 200);
    action->trigger();
    QVERIFY(form.Plots() != nullptr);
    QVERIFY(form.Plots()->isVisible());
    // Centred on the main window.
    const QPoint offset = form.Plots()->frameGeometry().center() - form.frameGeometry().center();
    // The plots window's centre lies within 2 pixels (x plus y) of the main window's centre.
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
  }

  // Every control stays on the screen and usable at the usual sizes: the
  // tool bar hides nothing in its overflow, the source and range have a row
  // of their own and room for a whole time.
  void everyControlIsShownFromSmallScreensUp_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024 x 600") << QSize(1024, 600);
    QTest::newRow("first size") << QSize(1200, 800);
    QTest::newRow("1366 x 768") << QSize(1366, 768);
  }
  void everyControlIsShownFromSmallScreensUp() {
    QFETCH(QSize, size);
    window_->resize(size);
    QTRY_COMPARE(window_->size(), size);
    QCoreApplication::processEvents();
    const QRect inside(QPoint(0, 0), window_->size());
    const auto shownWhole = [&](QWidget* widget) {
      return widget != nullptr && widget->isVisible() &&
             inside.contains(QRect(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size()));
    };
    auto* toolbar = window_->findChild<QToolBar*>("PlotsToolBar");
    QVERIFY(toolbar);
    int actions = 0;
    for (QAction* action : toolbar->actions()) {
      if (action->isSeparator()) continue;
      ++actions;
      // Each non-separator action has a widget lying wholly inside the window; 10 such actions are
      // expected.
      QVERIFY2(shownWhole(toolbar->widgetForAction(action)), qPrintable(action->text()));
    }
    QCOMPARE(actions, 10);
    for (const char* name : {"PlotSource", "PlotPass", "PlotFrom", "PlotTo", "Channels", "PlotCanvas", "PlotsStatus"}) {
      QVERIFY2(shownWhole(window_->findChild<QWidget*>(name)), name);
    }
    for (const char* name : {"PlotFrom", "PlotTo"}) {
      auto* edit = window_->findChild<QLineEdit*>(name);
      // Each time entry must fit a full timestamp with 12 pixels to spare.
      QVERIFY(edit->width() - 12 >= edit->fontMetrics().horizontalAdvance("2016-04-03T14:00:50Z"));
    }
    QVERIFY(window_->Canvas()->height() >= 300);
  }

  // Below its minimum the window scrolls: the controls keep their sizes.
  void smallerThanItsMinimumTheWindowScrolls() {
    window_->resize(700, 400);
    QTRY_COMPARE(window_->size(), QSize(700, 400));
    auto* scroll = window_->findChild<QScrollArea*>("PlotsScroll");
    QVERIFY(scroll);
    // Scroll bars appear while the canvas and entries keep their sizes.
    QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
    QVERIFY(scroll->verticalScrollBar()->isVisible());
    QVERIFY(window_->Canvas()->height() >= 300);
    QVERIFY(window_->findChild<QLineEdit*>("PlotFrom")->width() > 150);
  }

  // The layout and export dialogs say what they are for, suggest a name and
  // start in the folder chosen last.
  void fileDialogsHaveTitlesNamesAndTheLastFolder() {
    QTemporaryDir dir;
    std::vector<PlotsWindow::FileQuestion> asked;
    QString answer;
    PlotsWindow::Links links;
    // Replaces the file dialog: records each question and returns the answer, where an empty
    // answer stands for cancel.
    links.askPath = [&](const PlotsWindow::FileQuestion& question) {
      asked.push_back(question);
      return answer;
    };
    PlotsWindow window(*state_, links);
    window.findChild<QAction*>("Export")->trigger();  // cancelled
    window.findChild<QAction*>("SaveLayout")->trigger();
    window.findChild<QAction*>("OpenLayout")->trigger();
    QCOMPARE(asked.size(), size_t(3));
    QCOMPARE(asked[0].title, QString("Export plots"));
    QVERIFY(asked[0].save);
    QVERIFY(asked[0].filter.contains("*.png"));
    QCOMPARE(QFileInfo(asked[0].suggested).fileName(), QString("plots.png"));
    QCOMPARE(asked[1].title, QString("Save plot layout"));
    QVERIFY(asked[1].suggested.endsWith(".json"));
    QCOMPARE(asked[2].title, QString("Open plot layout"));
    QVERIFY(!asked[2].save);

    answer = dir.filePath("pass.png");
    window.findChild<QAction*>("Export")->trigger();
    QVERIFY(QFile::exists(answer));
    answer.clear();
    window.findChild<QAction*>("SaveLayout")->trigger();
    // The earlier export answer sets the last folder, which the next question suggests.
    QCOMPARE(QFileInfo(asked.back().suggested).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QCOMPARE(window.Question(PlotsWindow::FileAsk::OpenLayout).suggested, QFileInfo(dir.path()).absoluteFilePath());
  }

  // Two channels with limits in one chart: each one's lines in its series'
  // colour; a lone channel's in its states' colours.
  void limitLinesOfTwoChannelsTakeTheirSeriesColours() {
    LimitsTable limits;
    // Channel 0 and channel 5 get limits at 40/50 and 400/500, so the value shows which channel a
    // line belongs to.
    limits[0] = ChannelLimits{{}, {}, 40, 50, 1};
    limits[5] = ChannelLimits{{}, {}, 400, 500, 1};
    const std::vector<plot::ChartLayout> two = {{{{0, "#1f77b4"}, {5, "#2ca02c"}}}};
    const plot::SessionSource session(*state_);
    plots_window::PlotContent content(session, two);
    content.SetLimits(limits);
    const plots_window::PlotScene scene = content.Scene(two, {kStart, kStart + 4000}, QString());
    // Two lines per channel; values below 100 are channel 0's and take its series colour.
    QCOMPARE(scene.charts.front().lines.size(), size_t(4));
    for (const plots_window::SceneLine& line : scene.charts.front().lines) {
      QCOMPARE(line.colour, QColor(line.value < 100 ? "#1f77b4" : "#2ca02c"));
    }
    const std::vector<plot::ChartLayout> one = {{{{0, "#1f77b4"}}}};
    plots_window::PlotContent alone(session, one);
    alone.SetLimits(limits);
    const plots_window::PlotScene single = alone.Scene(one, {kStart, kStart + 4000}, QString());
    QCOMPARE(single.charts.front().lines.size(), size_t(2));
    // Alone, the channel's lines take the colours of its states, not the series colour.
    QVERIFY(single.charts.front().lines.front().colour != QColor("#1f77b4"));
  }

 private:
  // Owned by the test so the records outlive each window built over them.
  std::unique_ptr<TelemetryState> state_;
  std::unique_ptr<PlotsWindow> window_;
  // Record numbers passed to showRecord, in the order of the calls.
  std::vector<int> shown_;
};

QTEST_MAIN(PlotsWindowTest)
#include "plots_window_test.moc"
