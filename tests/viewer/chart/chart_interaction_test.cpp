// Looking closer at the chart: wheel, drag, rubber band, double-click,
// Escape, keys, the context menu, the receive-time axis and saving the chart.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPicture>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <string>
#include <vector>

#include "axis/time_text.h"
#include "decode/receive_time.h"
#include "viewer/chart/channel_chart.h"
#include "viewer/chart/draw_chart.h"
#include "viewer/chart/filled_sensors.h"

using kestavon::ChannelChart;
using kestavon::ChartAxis;
using kestavon::ChartSaveRequest;
using kestavon::ChartType;
namespace axis = kestavon::axis;

namespace {

// A chart of the window's size holding `values`, row r received at times[r-1]
// ("" for none).
void Fill(ChannelChart& c, const std::vector<double>& values, const std::vector<std::string>& times = {}) {
  c.resize(681, 289);
  c.SetRowCount(static_cast<int16_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    c.SelectCell(static_cast<int>(i) + 1, 1);
    c.SetValue(values[i]);
    const std::string time = i < times.size() ? times[i] : std::string();
    c.SetRowLabel(time.size() == 19 ? QString::fromStdString(time.substr(11)) : QString::number(i + 1));
    c.SetRowReceiveTime(kestavon::axis::ReceiveInstant(time));
  }
}

std::vector<double> Ramp(int n) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i + 1;
  return v;
}

// Receive time text `seconds` after 2016-04-03 14:00:00.
std::string At(int seconds) { return axis::TimeText(1459692000 + seconds); }

void Wheel(QWidget* w, QPoint at, int notches) {
  QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}

// Pixels of the series' colour in column x between the plot's top and bottom.
int SeriesPixels(const QImage& image, int x, int top, int bottom) {
  int count = 0;
  for (int y = top; y <= bottom; ++y) {
    const QColor c = image.pixelColor(x, y);
    if (c.blue() > 120 && c.red() < 60 && c.green() < 110) ++count;
  }
  return count;
}

// A chart of 20 records that saves into a folder of its own, collects what it
// says, and has the files `inputs` (in that folder) as the batch's inputs.
struct SavingChart {
  QTemporaryDir dir;
  ChannelChart c;
  QStringList said;
  explicit SavingChart(QStringList inputs = {}) {
    Fill(c, Ramp(20));
    c.SetStatusSink([this](const QString& text) { said << text; });
    c.SetInputFiles([this, inputs] {
      std::vector<std::string> paths;
      for (const QString& name : inputs) paths.push_back(QFile::encodeName(dir.filePath(name)).toStdString());
      return paths;
    });
  }
};

double Centre(const ChannelChart& c) { return (c.View().begin + c.View().end) / 2; }

}  // namespace

class ChartInteractionTest : public QObject {
  Q_OBJECT

 private slots:
  void saveSizesReadWidthByHeightThenTheFactor();
  void wheelZoomsAroundThePointer();
  void dragPansAndStopsAtTheEnds();
  void rubberBandZoomsToTheRange_data();
  void rubberBandZoomsToTheRange();
  void rightClickWithoutDragOpensTheMenu();
  void doubleClickAndEscapeReturnToTheFullView();
  void keysZoomAndPan();
  void zoomedViewNamesItsRangeAndFollowsTheRecordsInView();
  void pinnedValueAxisStaysWhilePanning();
  void rebuildKeepsTheViewForTheSameRecords();
  void receiveTimeAxisShowsGapsAndLeavesOutUntimedRecords();
  void drawChartGivesRowsTheirReceiveTimes();
  void everyShapeOfDataDrawsAtEveryZoom_data();
  void everyShapeOfDataDrawsAtEveryZoom();
  void savedPictureIsWhatIsShown_data();
  void savedPictureIsWhatIsShown();
  void envelopeIsTheSameOnScreenAndAsDrawingCommands_data();
  void envelopeIsTheSameOnScreenAndAsDrawingCommands();
  void saveRefusesAnInputAndSaysAFailure();
  void saveFromTheMenuUsesTheDialog();
};

void ChartInteractionTest::wheelZoomsAroundThePointer() {
  ChannelChart c;
  Fill(c, Ramp(10000));
  QVERIFY(c.IsFullView());
  const int x = 200;
  const QPoint at(x, 150);
  // The record under the pointer stays under it.
  const QString under = c.HoverText(x);
  Wheel(&c, at, 2);
  QVERIFY(!c.IsFullView());
  QVERIFY(std::abs(c.View().width() - 10000 * 0.64) < 1e-6);
  Wheel(&c, at, 3);
  QVERIFY(std::abs(c.View().width() - 10000 * std::pow(0.8, 5)) < 1e-6);
  const QString afterZoom = c.HoverText(x);
  // Rows under pixel 200 before (about row 2800) and after: within a few rows.
  const int rowBefore = under.section(QLatin1Char('#'), 1).section(QLatin1Char(' '), 0, 0).toInt();
  const int rowAfter = afterZoom.section(QLatin1Char('#'), 1).section(QLatin1Char(' '), 0, 0).toInt();
  QVERIFY2(std::abs(rowBefore - rowAfter) <= 20, qPrintable(under + " / " + afterZoom));
  // Out as far as it goes: the full view again.
  Wheel(&c, at, -20);
  QVERIFY(c.IsFullView());
}

void ChartInteractionTest::dragPansAndStopsAtTheEnds() {
  ChannelChart c;
  Fill(c, Ramp(10000));
  c.SetView({4000, 5000});
  const axis::Span start = c.View();
  QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, QPoint(400, 150));
  QTest::mouseMove(&c, QPoint(300, 150));
  QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
  // Dragged left by 100 pixels: later records come into view, same width.
  QVERIFY(c.View().begin > start.begin + 100);
  QVERIFY(c.View().begin < start.begin + 250);
  QVERIFY(std::abs(c.View().width() - 1000) < 1e-6);
  // A drag far to the right stops at the first record.
  c.SetView({200, 1200});
  QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
  QTest::mouseMove(&c, QPoint(650, 150));
  QTest::mouseMove(&c, QPoint(680, 150));
  QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, QPoint(680, 150));
  QCOMPARE(c.View().begin, 0.0);
  QCOMPARE(c.View().end, 1000.0);
}

void ChartInteractionTest::rubberBandZoomsToTheRange_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("shift and left button") << int(Qt::LeftButton) << int(Qt::ShiftModifier);
  QTest::newRow("right button") << int(Qt::RightButton) << int(Qt::NoModifier);
}

void ChartInteractionTest::rubberBandZoomsToTheRange() {
  QFETCH(int, button);
  QFETCH(int, modifiers);
  ChannelChart c;
  Fill(c, Ramp(1000));
  c.grab();
  const QString from = c.HoverText(200);
  const QString to = c.HoverText(400);
  const auto b = static_cast<Qt::MouseButton>(button);
  const auto m = static_cast<Qt::KeyboardModifiers>(modifiers);
  QTest::mousePress(&c, b, m, QPoint(400, 150));
  QTest::mouseMove(&c, QPoint(300, 150));
  QTest::mouseMove(&c, QPoint(200, 150));
  QTest::mouseRelease(&c, b, m, QPoint(200, 150));
  // The view runs from the record at 200 to the record at 400.
  const int first = from.section('#', 1).section(' ', 0, 0).toInt();
  const int last = to.section('#', 1).section(' ', 0, 0).toInt();
  QVERIFY2(std::abs(c.View().begin - (first - 1)) <= 1 && std::abs(c.View().end - last) <= 1,
           qPrintable(QStringLiteral("%1..%2 for rows %3..%4").arg(c.View().begin).arg(c.View().end).arg(first).arg(last)));
  QVERIFY(!c.ContextMenu()->isVisible());  // a band is not a click
}

void ChartInteractionTest::rightClickWithoutDragOpensTheMenu() {
  ChannelChart c;
  Fill(c, Ramp(50));
  c.show();
  QVERIFY(QTest::qWaitForWindowExposed(&c));
  QTest::mouseClick(&c, Qt::RightButton, Qt::NoModifier, QPoint(300, 150));
  QTRY_VERIFY(c.ContextMenu()->isVisible());
  QVERIFY(c.IsFullView());
  QVERIFY(!c.ContextMenu()->findChild<QAction*>(QStringLiteral("chartFullView"))->isEnabled());
  QVERIFY(c.ContextMenu()->findChild<QAction*>(QStringLiteral("chartAxisRecords"))->isChecked());
  c.ContextMenu()->close();
}

void ChartInteractionTest::doubleClickAndEscapeReturnToTheFullView() {
  ChannelChart c;
  Fill(c, Ramp(300));
  c.SetView({10, 50});
  QTest::mouseDClick(&c, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
  QVERIFY(c.IsFullView());
  c.SetView({10, 50});
  QTest::keyClick(&c, Qt::Key_Escape);
  QVERIFY(c.IsFullView());
  // The menu's "Full view" does the same.
  c.SetView({10, 50});
  c.ContextMenu()->findChild<QAction*>(QStringLiteral("chartFullView"))->trigger();
  QVERIFY(c.IsFullView());
}

void ChartInteractionTest::keysZoomAndPan() {
  ChannelChart c;
  Fill(c, Ramp(1000));
  QTest::keyClick(&c, Qt::Key_Plus);
  QCOMPARE(c.View().width(), 800.0);
  QCOMPARE(Centre(c), 500.0);
  QTest::keyClick(&c, Qt::Key_Plus);
  QTest::keyClick(&c, Qt::Key_Right);
  QVERIFY(Centre(c) > 550);
  QTest::keyClick(&c, Qt::Key_Left);
  QTest::keyClick(&c, Qt::Key_Left);
  QVERIFY(Centre(c) < 450);
  QTest::keyClick(&c, Qt::Key_Minus);
  QTest::keyClick(&c, Qt::Key_Minus);
  QVERIFY(c.IsFullView());
  // Pans stop at the start.
  QTest::keyClick(&c, Qt::Key_Plus);
  for (int i = 0; i < 20; ++i) QTest::keyClick(&c, Qt::Key_Left);
  QCOMPARE(c.View().begin, 0.0);
  // Home and End go to the ends of the data, keeping the zoom.
  const double width = c.View().width();
  QTest::keyClick(&c, Qt::Key_End);
  QCOMPARE(c.View().end, 1000.0);
  QCOMPARE(c.View().width(), width);
  QTest::keyClick(&c, Qt::Key_Home);
  QCOMPARE(c.View().begin, 0.0);
  QCOMPARE(c.View().width(), width);
}

void ChartInteractionTest::zoomedViewNamesItsRangeAndFollowsTheRecordsInView() {
  ChannelChart c;
  std::vector<std::string> times;
  for (int i = 0; i < 100; ++i) times.push_back(At(10 * i));
  std::vector<double> values = Ramp(100);
  values[1] = 0;  // the full view's axis takes it in, row 2
  Fill(c, values, times);
  QCOMPARE(c.RangeText(), QString());  // the designed view has no range line
  c.SetView({10, 20});                 // rows 11..20
  QCOMPARE(c.RangeText(), QStringLiteral("#11 2016-04-03 14:01:40  \u2013  #20 2016-04-03 14:03:10"));
  // A line chart's value axis: around 11..20, not 0..100.
  c.SetChartType(ChartType::Line2d);
  QVERIFY(c.ValueAxisLow() >= 10 && c.ValueAxisLow() <= 11);
  QVERIFY(c.ValueAxisHigh() >= 20 && c.ValueAxisHigh() <= 21);
  // The hover readout names the nearest record in view, also left of it.
  QVERIFY(c.HoverText(200).contains(QStringLiteral("#1")));
  const QImage image = c.grab().toImage();
  QVERIFY(!image.isNull());
}

void ChartInteractionTest::pinnedValueAxisStaysWhilePanning() {
  ChannelChart c;
  Fill(c, Ramp(1000));
  c.SetChartType(ChartType::Line2d);
  c.SetView({0, 100});
  const double low = c.ValueAxisLow();
  const double high = c.ValueAxisHigh();
  QAction* pin = c.ContextMenu()->findChild<QAction*>(QStringLiteral("chartPinValueAxis"));
  pin->trigger();
  QVERIFY(c.ValueAxisPinned());
  c.SetView({800, 900});
  QCOMPARE(c.ValueAxisLow(), low);
  QCOMPARE(c.ValueAxisHigh(), high);
  pin->trigger();
  QVERIFY(!c.ValueAxisPinned());
  QVERIFY(c.ValueAxisLow() >= 800);
  // Other values (another channel) release the pin.
  pin->trigger();
  c.SelectCell(5, 1);
  c.SetValue(c.Value(5));  // the same value keeps it
  QVERIFY(c.ValueAxisPinned());
  c.SetValue(-3);
  QVERIFY(!c.ValueAxisPinned());
}

void ChartInteractionTest::rebuildKeepsTheViewForTheSameRecords() {
  kestavon::TelemetryState state;
  kestavon::testing::FillSensors(state, 500);
  ChannelChart c;
  c.resize(681, 289);
  kestavon::DrawChart(c, state, 3, true);
  c.SetView({100, 200});
  kestavon::DrawChart(c, state, 4, false);  // another channel, same records
  QCOMPARE(c.View().begin, 100.0);
  kestavon::testing::FillSensors(state, 600);  // a file more
  kestavon::DrawChart(c, state, 4, false);
  QVERIFY(c.IsFullView());
}

void ChartInteractionTest::receiveTimeAxisShowsGapsAndLeavesOutUntimedRecords() {
  // Two passes of 30 records 5 s apart, an hour and a half between them, two
  // records without a receive time and one with a broken one.
  std::vector<std::string> times;
  for (int i = 0; i < 30; ++i) times.push_back(At(5 * i));
  times.push_back("");
  times.push_back("2016-04-03 14:");
  for (int i = 0; i < 30; ++i) times.push_back(At(5400 + 5 * i));
  times.push_back("");
  std::vector<double> values(times.size(), 7.0);
  ChannelChart c;
  Fill(c, values);
  Fill(c, values, times);
  c.SetChartType(ChartType::Line2d);
  c.SetPenWidth(30);
  QCOMPARE(c.RowsWithoutTime(), 3);
  c.ContextMenu()->findChild<QAction*>(QStringLiteral("chartAxisTime"))->trigger();
  QCOMPARE(c.Axis(), ChartAxis::ReceiveTime);
  QCOMPARE(c.MissingTimeNote(), QStringLiteral("3 records without receive time left out"));
  QCOMPARE(c.Extent().begin, 1459692000 - 0.5);
  QCOMPARE(c.Extent().end, 1459692000 + 5400 + 145 + 0.5);
  QCOMPARE(c.RangeText(), QStringLiteral("#1 2016-04-03 14:00:00  \u2013  #62 2016-04-03 15:32:25"));
  // Between the passes the plot is empty; each pass is drawn.
  const QImage image = c.grab().toImage();
  auto drawnIn = [&](int from, int to) {
    int pixels = 0;
    for (int x = from; x < to; ++x) pixels += SeriesPixels(image, x, 30, 250);
    return pixels;
  };
  QVERIFY(drawnIn(0, 200) > 0);
  QCOMPARE(drawnIn(200, 480), 0);
  QVERIFY(drawnIn(480, 681) > 0);
  const int middle = 681 / 2;
  // The hover readout in the gap names the nearest record: the end of the
  // first pass, left of the middle.
  QVERIFY(c.HoverText(middle - 100).contains(QStringLiteral("#30")));
  // Back to records: the designed view again.
  c.ContextMenu()->findChild<QAction*>(QStringLiteral("chartAxisRecords"))->trigger();
  QVERIFY(c.IsFullView());
  QCOMPARE(c.RangeText(), QString());
  QCOMPARE(c.MissingTimeNote(), QString());
}

void ChartInteractionTest::drawChartGivesRowsTheirReceiveTimes() {
  kestavon::TelemetryState state;
  kestavon::testing::FillSensors(state, 3);  // minutes 1 to 3 past 14:00, second 7
  state.SensorRecs.slot(2).RxTime.clear();
  ChannelChart c;
  c.resize(681, 289);
  kestavon::DrawChart(c, state, 0, true);
  c.SetAxis(ChartAxis::ReceiveTime);
  QCOMPARE(c.RowsWithoutTime(), 1);
  QCOMPARE(c.Extent().begin, double(*kestavon::axis::ReceiveInstant("2016-04-03 14:01:07")) - 0.5);
  QCOMPARE(c.Extent().end, double(*kestavon::axis::ReceiveInstant("2016-04-03 14:03:07")) + 0.5);
}

void ChartInteractionTest::everyShapeOfDataDrawsAtEveryZoom_data() {
  QTest::addColumn<std::vector<double>>("values");
  QTest::newRow("one record") << std::vector<double>{4.5};
  QTest::newRow("two records") << std::vector<double>{-1, 3};
  QTest::newRow("all equal") << std::vector<double>(500, 2.25);
  QTest::newRow("negative") << std::vector<double>{-5, -12.5, -0.25, -7, -30};
  std::vector<double> many(10000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = std::sin(i * 0.01) * 50 - 10;
  QTest::newRow("10000 records") << many;
}

void ChartInteractionTest::everyShapeOfDataDrawsAtEveryZoom() {
  QFETCH(std::vector<double>, values);
  std::vector<std::string> times;
  for (size_t i = 0; i < values.size(); ++i) times.push_back(At(static_cast<int>(i) * 3));
  const double low = *std::min_element(values.begin(), values.end());
  const double high = *std::max_element(values.begin(), values.end());
  for (const ChartAxis axis : {ChartAxis::Records, ChartAxis::ReceiveTime}) {
    for (const bool bars : {true, false}) {
      for (const double zoom : {1.0, 0.3, 1e-6}) {
        ChannelChart c;
        Fill(c, values, times);
        c.SetChartType(bars ? ChartType::Bar2d : ChartType::Line2d);
        c.SetPenWidth(bars ? 1 : 30);
        c.SetAxis(axis);
        c.ZoomAt(340, zoom);
        const QString where = QStringLiteral("%1 %2 zoom %3").arg(axis == ChartAxis::Records ? "records" : "time")
                                  .arg(bars ? "bars" : "line").arg(zoom);
        // The value axis takes in every value in view.
        QVERIFY2(c.ValueAxisLow() <= low + 1e-9 || zoom < 1, qPrintable(where));
        QVERIFY2(c.ValueAxisHigh() >= high - 1e-9 || zoom < 1, qPrintable(where));
        QVERIFY2(c.ValueAxisLow() < c.ValueAxisHigh(), qPrintable(where));
        // Something of the series is drawn, and the hover names a record.
        const QImage image = c.grab().toImage();
        int drawn = 0;
        for (int x = 0; x < image.width(); x += 1) drawn += SeriesPixels(image, x, 5, image.height() - 40);
        QVERIFY2(drawn > 0, qPrintable(where));
        QVERIFY2(c.HoverText(340).contains(QLatin1Char('#')), qPrintable(where));
      }
    }
  }
}

void ChartInteractionTest::savedPictureIsWhatIsShown_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<double>("scale");
  QTest::newRow("png at window size") << "chart.png" << 1.0;
  QTest::newRow("png twice the size") << "chart.PNG" << 2.0;
  QTest::newRow("no suffix: png") << "chart" << 1.0;
  QTest::newRow("svg") << "chart.svg" << 1.0;
  QTest::newRow("svg twice the size") << "chart.svg" << 2.0;
}

void ChartInteractionTest::envelopeIsTheSameOnScreenAndAsDrawingCommands_data() {
  QTest::addColumn<bool>("bars");
  QTest::addColumn<bool>("zoomed");
  QTest::newRow("line, full view") << false << false;
  QTest::newRow("line, zoomed") << false << true;
  QTest::newRow("bars, full view") << true << false;
  QTest::newRow("bars, zoomed") << true << true;
}

// More records than pixel columns: on screen the envelope's pixels are
// written into a picture; a painter that keeps drawing commands (an SVG, a
// printer) gets lines and rectangles. Played back, those must cover the same
// pixels, peaks included.
void ChartInteractionTest::envelopeIsTheSameOnScreenAndAsDrawingCommands() {
  QFETCH(bool, bars);
  QFETCH(bool, zoomed);
  ChannelChart c;
  std::vector<double> values(9000);
  for (size_t i = 0; i < values.size(); ++i) {
    // Noise over a slow wave, with single-record peaks and dips.
    values[i] = 20 * std::sin(static_cast<double>(i) / 700.0) + static_cast<double>((i * 7919) % 13) -
                (i % 997 == 0 ? 60 : 0) + (i % 1499 == 0 ? 70 : 0);
  }
  Fill(c, values);
  c.SetChartType(bars ? ChartType::Bar2d : ChartType::Line2d);
  c.SetPenWidth(bars ? 1 : 30);
  if (zoomed) c.SetView({1000, 5500});
  const QImage shown = c.RenderImage(1).convertToFormat(QImage::Format_RGB32);
  QPicture commands;
  {
    QPainter painter(&commands);
    c.render(&painter);
  }
  QImage played(shown.size(), QImage::Format_RGB32);
  played.fill(Qt::white);
  {
    QPainter painter(&played);
    painter.drawPicture(0, 0, commands);
  }
  int inBoth = 0, onlyOne = 0;
  for (int x = 0; x < shown.width(); ++x) {
    for (int y = 0; y < shown.height(); ++y) {
      const bool a = SeriesPixels(shown, x, y, y) == 1;
      const bool b = SeriesPixels(played, x, y, y) == 1;
      if (a && b) ++inBoth;
      else if (a != b) ++onlyOne;
    }
  }
  // Thousands of series pixels; a line's ends may be rounded differently.
  QVERIFY2(inBoth > 5000, qPrintable(QString::number(inBoth)));
  QVERIFY2(onlyOne * 200 < inBoth, qPrintable(QStringLiteral("%1 of %2").arg(onlyOne).arg(inBoth)));
}

void ChartInteractionTest::savedPictureIsWhatIsShown() {
  QFETCH(QString, name);
  QFETCH(double, scale);
  SavingChart saving;
  ChannelChart& c = saving.c;
  const QStringList& said = saving.said;
  const QTemporaryDir& dir = saving.dir;
  Fill(c, Ramp(2000));
  c.SetView({500, 900});
  const QString path = dir.filePath(name);
  QVERIFY(c.SaveChart({path, scale}));
  const QString written = name.contains('.') ? path : path + ".png";
  QCOMPARE(said, QStringList{written + " has been written"});
  // Nothing but the picture is left in the folder.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(written).fileName()});
  if (written.endsWith(".svg")) {
    QSvgRenderer svg(written);
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBox(), QRect(0, 0, 681, 289));
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("#501"));  // the range line of the view
    // Drawn at the chart's size, the SVG looks like the chart, apart from
    // smoothed edges.
    QImage drawn(681, 289, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();
    const QImage shown = c.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < 289; ++y) {
      for (int x = 0; x < 681; ++x) {
        const QRgb a = drawn.pixel(x, y), b = shown.pixel(x, y);
        differing += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 96;
      }
    }
    QVERIFY2(differing < 681 * 289 / 20, qPrintable(QString::number(differing)));
  } else {
    const QImage saved(written);
    QCOMPARE(saved.size(), QSize(681, 289) * scale);
    if (scale == 1.0) {
      const QImage shown = c.grab().toImage().convertToFormat(QImage::Format_RGB32);
      QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), shown);
    }
  }
}

void ChartInteractionTest::saveRefusesAnInputAndSaysAFailure() {
  // An input of the batch that happens to be called .png stays as it is.
  SavingChart saving({"pass.png"});
  ChannelChart& c = saving.c;
  const QStringList& said = saving.said;
  const QTemporaryDir& dir = saving.dir;
  const QString input = dir.filePath("pass.png");
  {
    QFile f(input);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("capture bytes");
  }
  QVERIFY(!c.SaveChart({dir.filePath("./pass.png"), 1}));
  QCOMPARE(said.last(), dir.filePath("./pass.png") + " is the input file and was not overwritten");
  QFile f(input);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("capture bytes"));
  f.close();
  // A folder that does not exist: said, nothing written.
  const QString nowhere = dir.filePath("missing/chart.png");
  QVERIFY(!c.SaveChart({nowhere, 1}));
  QVERIFY(said.last().startsWith(nowhere + " could not be written"));
  // A target that cannot be replaced (a folder of that name) stays.
  QVERIFY(QDir(dir.path()).mkdir("taken.svg"));
  QVERIFY(!c.SaveChart({dir.filePath("taken.svg"), 1}));
  QVERIFY(said.last().startsWith(dir.filePath("taken.svg") + " could not be written"));
  QVERIFY(QFileInfo(dir.filePath("taken.svg")).isDir());
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"pass.png"});
}

void ChartInteractionTest::saveFromTheMenuUsesTheDialog() {
  SavingChart saving({"a.kss"});
  ChannelChart& c = saving.c;
  const QStringList& said = saving.said;
  const QTemporaryDir& dir = saving.dir;
  QString offered;
  std::optional<ChartSaveRequest> answer;
  c.SetSaveDialog([&](QWidget*, const QString& suggested) {
    offered = suggested;
    return answer;
  });
  QAction* save = c.ContextMenu()->findChild<QAction*>(QStringLiteral("chartSaveAs"));
  save->trigger();  // cancelled: nothing written, nothing said
  QCOMPARE(offered, dir.filePath("a_chart.png"));
  QVERIFY(said.isEmpty());
  answer = ChartSaveRequest{dir.filePath("b.svg"), 1};
  save->trigger();
  QCOMPARE(said, QStringList{dir.filePath("b.svg") + " has been written"});
  QVERIFY(QFileInfo(dir.filePath("b.svg")).size() > 0);
}

void ChartInteractionTest::saveSizesReadWidthByHeightThenTheFactor() {
  const QSize window(681, 289);
  QCOMPARE(kestavon::SaveSizeText(window, 1), QStringLiteral("Window size (681 × 289)"));
  QCOMPARE(kestavon::SaveSizeText(window, 2), QStringLiteral("1362 × 578 (2×)"));
  QCOMPARE(kestavon::SaveSizeText(window, 4), QStringLiteral("2724 × 1156 (4×)"));
}

QTEST_MAIN(ChartInteractionTest)
#include "chart_interaction_test.moc"
