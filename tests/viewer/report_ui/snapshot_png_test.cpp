#include "snapshot_png_test.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include "viewer/report_ui/snapshot_png.h"

namespace kestavon {
namespace {

// A few window colours: grey background, black text, white fields, one blue.
QImage WindowColours() {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(look::kWindowGrey);
  for (int x = 0; x < 64; ++x) {
    image.setPixel(x, 10, qRgb(0, 0, 0));
    image.setPixel(x, 20, qRgb(255, 255, 255));
    image.setPixel(x, 30, qRgb(0, 0, 255));
    image.setPixel(x, 31, qRgb(240, 240, 241));  // close to the grey, not the grey
  }
  return image;
}

// Far more than 256 colours, with grey pixels in between.
QImage Gradient() {
  QImage image(256, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 256; ++x) image.setPixel(x, y, qRgb(x, y * 4, 255 - x));
  }
  for (int x = 0; x < 256; x += 7) image.setPixel(x, 5, look::kWindowGrey);
  return image;
}

// A window picture with smoothed text: its areas in a few colours (the
// grey, a 230 grey scroll thumb, 128 grey frames, white fields, the chart's
// blue) and, along the text, a thousand shades between them.
QImage SmoothedWindow() {
  QImage image(200, 120, QImage::Format_RGB32);
  image.fill(look::kWindowGrey);
  const auto block = [&image](int left, int top, int width, int height, QRgb colour) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) image.setPixel(x, y, colour);
    }
  };
  block(10, 10, 60, 20, qRgb(230, 230, 230));
  block(10, 40, 180, 2, qRgb(128, 128, 128));
  block(10, 50, 80, 30, qRgb(255, 255, 255));
  block(100, 50, 90, 30, qRgb(0, 64, 160));
  for (int i = 0; i < 1000; ++i) {
    const int shade = (i * 37) % 256;
    image.setPixel(10 + i % 180, 90 + i / 180, qRgb(shade, (shade + i) % 256, 255 - shade / 2));
  }
  return image;
}

}  // namespace

// More than 256 colours: the palette is made for the picture, so the large
// areas keep their colours exactly, the shades come close, and the grey
// alone is transparent.
void SnapshotPngTest::manyColouredWindowKeepsItsOwnColours() {
  const QImage source = SmoothedWindow();
  const QImage paletted = PalettedWithTransparentGrey(source);
  QCOMPARE(paletted.format(), QImage::Format_Indexed8);
  QVERIFY(paletted.colorCount() <= 256);
  QCOMPARE(paletted.pixel(20, 20), qRgb(230, 230, 230));
  QCOMPARE(paletted.pixel(20, 41), qRgb(128, 128, 128));
  QCOMPARE(paletted.pixel(20, 60), qRgb(255, 255, 255));
  QCOMPARE(paletted.pixel(120, 60), qRgb(0, 64, 160));
  QCOMPARE(paletted.pixel(0, 0), qRgba(240, 240, 240, 0));
  long long error = 0;
  for (int y = 85; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      const QRgb in = source.pixel(x, y);
      const QRgb out = paletted.pixel(x, y);
      if (in == look::kWindowGrey) continue;
      QCOMPARE(qAlpha(out), 255);
      error += std::abs(qRed(in) - qRed(out)) + std::abs(qGreen(in) - qGreen(out)) + std::abs(qBlue(in) - qBlue(out));
    }
  }
  // Shades come within a few steps of theirs on average.
  QVERIFY2(error / 1000 <= 24, qPrintable(QString::number(error / 1000)));
}

void SnapshotPngTest::paletteKeepsColoursAndHidesTheGrey_data() {
  QTest::addColumn<QImage>("source");
  QTest::addColumn<int>("tolerance");  // per colour component
  QTest::newRow("window colours, exact palette") << WindowColours() << 0;
  QTest::newRow("many colours, quantised") << Gradient() << 26;
}

void SnapshotPngTest::paletteKeepsColoursAndHidesTheGrey() {
  QFETCH(QImage, source);
  QFETCH(int, tolerance);

  const QImage paletted = PalettedWithTransparentGrey(source);

  QCOMPARE(paletted.format(), QImage::Format_Indexed8);
  QVERIFY(paletted.colorCount() <= 256);
  QCOMPARE(paletted.size(), source.size());
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      const QRgb in = source.pixel(x, y);
      const QRgb out = paletted.pixel(x, y);
      if (in == look::kWindowGrey) {
        QCOMPARE(out, qRgba(240, 240, 240, 0));
        continue;
      }
      QCOMPARE(qAlpha(out), 255);
      const int worst = std::max({std::abs(qRed(in) - qRed(out)), std::abs(qGreen(in) - qGreen(out)),
                                  std::abs(qBlue(in) - qBlue(out))});
      if (worst > tolerance) QFAIL(qPrintable(QStringLiteral("pixel %1,%2 off by %3").arg(x).arg(y).arg(worst)));
    }
  }
}

void SnapshotPngTest::failedConversionKeepsTheBmp() {
  QTemporaryDir dir;
  const QString bmp = dir.filePath(QStringLiteral("kestavon_a.bmp"));
  QVERIFY(WindowColours().save(bmp, "BMP"));

  QVERIFY(!ConvertSnapshotToPng(bmp, dir.filePath(QStringLiteral("missing/kestavon_a.png"))));
  QVERIFY(QFile::exists(bmp));
  QVERIFY(!ConvertSnapshotToPng(dir.filePath(QStringLiteral("none.bmp")),
                                dir.filePath(QStringLiteral("none.png"))));
  QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.png"))));

  QVERIFY(ConvertSnapshotToPng(bmp, dir.filePath(QStringLiteral("kestavon_a.png"))));
  QVERIFY(!QFile::exists(bmp));
  const QImage png(dir.filePath(QStringLiteral("kestavon_a.png")));
  QCOMPARE(qAlpha(png.pixel(0, 0)), 0);
  QCOMPARE(png.pixel(0, 30), qRgb(0, 0, 255));
}

}  // namespace kestavon
