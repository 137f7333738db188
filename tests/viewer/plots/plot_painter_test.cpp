/*
 * Renders PlotScenes through PaintPlots into QImages and checks exact-colour pixels inside the
 * plot rectangles that PaintPlots reports in its PlotGeometry. Draw builds a one-off scene from
 * charts and a view, paints it onto a fresh image and returns the image together with that
 * geometry. ColumnOf turns a time into a pixel column with the same linear mapping over the
 * geometry's left and width, and RowsOf lists the rows of one column that carry a given colour.
 * The cases cover gaps between passes, a lone peak among a million points, recorded against direct
 * drawing, a second unit's axis and limit marks.
 */
#include "viewer/plots/plot_painter.h"

#include <QImage>
#include <QPicture>
#include <QtTest>
#include <cmath>
#include <limits>

#include "viewer/shared/limit_colours.h"

using namespace kestavon;

namespace {

// The series colour in most cases; RowsOf compares colours exactly, so only pixels painted in
// precisely this colour count.
const QColor kBlue(0x1f, 0x77, 0xb4);

// Rows of column x inside `plot` that hold the colour.
std::vector<int> RowsOf(const QImage& image, int x, const QRectF& plot, const QColor& colour) {
  // Starts one row below the plot's top and stops before its bottom row, so the plot's own edges
  // are never counted as series pixels.
  std::vector<int> rows;
  for (int y = static_cast<int>(plot.top()) + 1; y < static_cast<int>(plot.bottom()); ++y) {
    if (image.pixelColor(x, y) == colour) rows.push_back(y);
  }
  return rows;
}

struct Drawn {
  QImage image;
  plots_window::PlotGeometry geometry;
};

Drawn Draw(std::vector<plots_window::SceneChart> charts, plot::TimeRange view, QSize size = {800, 400}) {
  plots_window::PlotScene scene;
  scene.view = view;
  scene.charts = std::move(charts);
  // The geometry starts empty and is filled from PaintPlots' return value, which is the only
  // source of plot rectangles and the time-to-pixel scale for the checks.
  Drawn d{QImage(size, QImage::Format_RGB32), {}};
  QPainter painter(&d.image);
  d.geometry = plots_window::PaintPlots(painter, size, scene);
  return d;
}

int ColumnOf(const Drawn& d, plot::TimeRange view, double time) {
  // Linear map from the view onto the plotted width, e.g. view 0..2300 and time 1150 give left +
  // 0.5 × width, the middle column.
  return static_cast<int>(d.geometry.left + (time - view.begin) / view.width() * d.geometry.width);
}

}  // namespace

class PlotPainterTest : public QObject {
  Q_OBJECT

 private slots:
  // Two runs of points, 0..300 s and 2000..2300 s, with a long stretch without data between them;
  // the columns at 400, 1150 and 1900 s lie inside that stretch.
  void noLineBridgesAPassBreak() {
    std::vector<plot::SeriesPoint> points;
    // Values alternate 1 and 2 (t = 10 gives 1, t = 20 gives 2), so every column with data holds a
    // short vertical stroke that RowsOf can find.
    for (int t = 0; t <= 300; t += 10) points.push_back({static_cast<double>(t), t % 20 ? 1.0 : 2.0, 0});
    for (int t = 2000; t <= 2300; t += 10) points.push_back({static_cast<double>(t), t % 20 ? 1.0 : 2.0, 0});
    const plot::PlotSeries series(0, points, 0);
    const plot::TimeRange view{0, 2300};
    // One chart holding one series entry (series, colour, caption, unit) and no limit lines.
    const Drawn d = Draw({{{{&series, kBlue, "Gyro X", "d/s"}}, {}}}, view);
    const QRectF plot = d.geometry.plots.at(0);
    QVERIFY(!RowsOf(d.image, ColumnOf(d, view, 150), plot, kBlue).empty());
    QVERIFY(!RowsOf(d.image, ColumnOf(d, view, 2150), plot, kBlue).empty());
    for (const double t : {400.0, 1150.0, 1900.0}) QVERIFY(RowsOf(d.image, ColumnOf(d, view, t), plot, kBlue).empty());
  }

  // Points 0.1 s apart cover 0..99,999.9 s, so far more than a thousand points fall into each
  // pixel column; the lone peak must still be drawn.
  void aSinglePointPeakSurvivesAMillionPoints() {
    std::vector<plot::SeriesPoint> points(1'000'000);
    // Background values stay between 0 and 0.06, so the value axis spans about 0..50 once the peak
    // is set.
    for (size_t i = 0; i < points.size(); ++i) points[i] = {static_cast<double>(i) * 0.1, (i % 7) * 0.01, 0};
    // Point 654,321 sits at 65,432.1 s, the time whose column is checked below.
    points[654'321].value = 50;
    const plot::PlotSeries series(0, points, 0);
    const plot::TimeRange view{0, 100'000};
    const Drawn d = Draw({{{{&series, kBlue, "Gyro X", "d/s"}}, {}}}, view);
    const QRectF plot = d.geometry.plots.at(0);
    const std::vector<int> rows = RowsOf(d.image, ColumnOf(d, view, 65'432.1), plot, kBlue);
    QVERIFY(!rows.empty());
    // With an axis reaching about 50, a value of 50 lands within the top tenth of the plot.
    QVERIFY(rows.front() < plot.top() + plot.height() * 0.1);  // the peak reaches the top
    // Elsewhere the series stays at the bottom.
    QVERIFY(RowsOf(d.image, ColumnOf(d, view, 20'000), plot, kBlue).front() > plot.center().y());
  }

  // On screen and in PNG pictures the series' pixels are written directly;
  // a painter that keeps drawing commands (SVG) gets lines. Played back,
  // those cover the same pixels, a second series over the first included.
  void seriesPixelsAreTheSameOnScreenAndAsDrawingCommands() {
    // 200,000 points 0.5 s apart per series; noisy adds a repeating 0..3.6 term and a jump of 30
    // every 49,999 samples to a slow sine, so columns hold tall strokes and the red wave crosses
    // the blue one.
    std::vector<plot::SeriesPoint> noisy, wave;
    for (int i = 0; i < 200'000; ++i) {
      const double t = i * 0.5;
      noisy.push_back({t, std::sin(t / 900) * 5 + (i * 7919 % 13) * 0.3 + (i % 49'999 == 0 ? 30 : 0), 0});
      wave.push_back({t, std::cos(t / 2000) * 8, 0});
    }
    const plot::PlotSeries first(0, noisy, 0), second(1, wave, 0);
    const QColor red(0xd6, 0x27, 0x28);
    plots_window::PlotScene scene;
    scene.view = {0, 100'000};
    scene.charts = {{{{&first, kBlue, "Gyro X", "d/s"}, {&second, red, "Gyro Y", "d/s"}}, {}}};
    const QSize size(900, 500);
    QImage shown(size, QImage::Format_RGB32);
    // QPicture records drawing commands, the kind of painter the comment above describes, and is
    // played back below.
    QPicture commands;
    {
      QPainter painter(&shown);
      plots_window::PaintPlots(painter, size, scene);
      QPainter recording(&commands);
      plots_window::PaintPlots(recording, size, scene);
    }
    QImage played(size, QImage::Format_RGB32);
    // Only the played copy is filled first, so its background is white wherever the picture draws
    // nothing.
    played.fill(Qt::white);
    {
      QPainter painter(&played);
      painter.drawPicture(0, 0, commands);
    }
    // For each series colour, counts pixels that match in both images and pixels that match in
    // only one.
    for (const QColor& colour : {kBlue, red}) {
      int inBoth = 0, onlyOne = 0;
      for (int x = 0; x < size.width(); ++x) {
        for (int y = 0; y < size.height(); ++y) {
          const bool a = shown.pixelColor(x, y) == colour, b = played.pixelColor(x, y) == colour;
          if (a && b) ++inBoth;
          else if (a != b) ++onlyOne;
        }
      }
      QVERIFY2(inBoth > 2000, qPrintable(QString::number(inBoth)));
      // Fewer than one mismatched pixel per hundred shared ones counts as the same pixels.
      QVERIFY2(onlyOne * 100 < inBoth, qPrintable(QStringLiteral("%1 of %2").arg(onlyOne).arg(inBoth)));
    }
  }

  // Gyro X in d/s and channel 11 in mA in one chart; only the pairing with a second unit may put
  // anything to the right of the plot.
  void aSecondUnitGetsAnAxisOnTheRight() {
    const plot::PlotSeries gyro(0, {{0, 1, 0}, {50, 2, 0}, {100, 3, 0}}, 0);
    const plot::PlotSeries curr(11, {{0, 300, 0}, {50, 200, 0}, {100, 100, 0}}, 0);
    const plot::TimeRange view{0, 100};
    const auto darkRightOfPlot = [](const Drawn& d) {
      const QRectF plot = d.geometry.plots.at(0);
      int dark = 0;
      // Scans from three pixels right of the plot to the image's edge and counts dark pixels
      // (lightness below 128), the marks of an axis there.
      for (int x = static_cast<int>(plot.right()) + 3; x < d.image.width(); ++x) {
        for (int y = static_cast<int>(plot.top()); y < static_cast<int>(plot.bottom()); ++y) {
          dark += d.image.pixelColor(x, y).lightness() < 128;
        }
      }
      return dark;
    };
    const QColor red(0xd6, 0x27, 0x28);
    QCOMPARE(darkRightOfPlot(Draw({{{{&gyro, kBlue, "Gyro X", "d/s"}}, {}}}, view)), 0);
    QVERIFY(darkRightOfPlot(Draw({{{{&gyro, kBlue, "Gyro X", "d/s"}, {&curr, red, "Abacus Curr", "mA"}}, {}}}, view)) > 0);
  }

  void limitsMarkTheirBoundsAndWhatLiesBeyond() {
    // A rising value with a swing of 0.6 within every pixel column.
    std::vector<plot::SeriesPoint> points;
    // Time i/1000 runs 0..100 s; the value rises from 0 to 10 with a ±0.3 swing between
    // neighbours, so each column spans about 0.6 around i/10,000.
    for (int i = 0; i <= 100'000; ++i) points.push_back({i / 1000.0, i / 10'000.0 + (i % 2 ? 0.3 : -0.3), 0});
    const plot::PlotSeries series(0, points, 0);
    const plot::TimeRange view{0, 100};
    // Infinite bounds stand for none; the finite 5 and 8 match the yellow and red lines drawn with
    // the chart.
    const double none = std::numeric_limits<double>::infinity();
    const QColor yellow = look::StateMark(LimitLevel::Yellow);
    const QColor red = look::StateMark(LimitLevel::Red);
    plots_window::SceneChart chart{{{&series, kBlue, "Gyro X", "d/s", plots_window::SceneBounds{-none, -none, 5, 8}}},
                            {{5, "d/s", yellow}, {8, "d/s", red}}};
    const Drawn d = Draw({chart}, view);
    const QRectF plot = d.geometry.plots.at(0);
    const auto rows = [&](double t, const QColor& colour) { return RowsOf(d.image, ColumnOf(d, view, t), plot, colour).size(); };
    // Below the yellow bound only the dashed lines' rows; between the bounds
    // yellow, beyond the red one red.
    QVERIFY(rows(20, yellow) <= 2);
    QVERIFY(rows(20, red) <= 2);
    // At 65 s (value about 6.5) the column lies between 5 and 8 and is marked yellow; at 90 s
    // (about 9) it lies beyond 8 and is marked red.
    QVERIFY(rows(65, yellow) > 10);
    QVERIFY(rows(65, red) <= 2);
    QVERIFY(rows(90, red) > 10);
    // The bounds' lines run across the plot.
    int lineColumns = 0;
    for (int x = static_cast<int>(plot.left()) + 1; x < static_cast<int>(plot.right()); ++x) {
      lineColumns += !RowsOf(d.image, x, plot, yellow).empty();
    }
    // The yellow line is dashed, so more than a third of the columns holding it is enough to show
    // it crosses the plot.
    QVERIFY(lineColumns > plot.width() / 3);
    // Without limits nothing is marked.
    chart.series.front().bounds.reset();
    chart.lines.clear();
    const Drawn plain = Draw({chart}, view);
    QCOMPARE(RowsOf(plain.image, ColumnOf(plain, view, 90), plot, red).size(), size_t{0});
    QCOMPARE(RowsOf(plain.image, ColumnOf(plain, view, 65), plot, yellow).size(), size_t{0});
  }
};

QTEST_MAIN(PlotPainterTest)
#include "plot_painter_test.moc"
