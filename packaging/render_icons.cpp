// Writes the program's icon for the desktop's icon theme from the same drawing
// the window uses: PNG files in the usual hicolor sizes and one SVG file.
//
//   kestavon-icons OUTPUT_FOLDER ICON_NAME
//
// makes OUTPUT_FOLDER/hicolor/<n>x<n>/apps/ICON_NAME.png and
// OUTPUT_FOLDER/hicolor/scalable/apps/ICON_NAME.svg. Each file is written
// under a temporary name and renamed when complete; any failure is named on
// standard error and gives exit status 1.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <cstdio>

#include "viewer/window/program_icon.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kGrid = 64;  // the drawing's own grid

bool Fail(const QString& text) {
  std::fprintf(stderr, "kestavon-icons: %s\n", qPrintable(text));
  return false;
}

bool OpenBeside(QSaveFile& file) {
  const QString folder = QFileInfo(file.fileName()).path();
  if (!QDir().mkpath(folder)) return Fail(folder + ": cannot make the folder");
  if (!file.open(QIODevice::WriteOnly)) return Fail(file.fileName() + ": " + file.errorString());
  return true;
}

bool Commit(QSaveFile& file) {
  if (!file.commit()) return Fail(file.fileName() + ": " + file.errorString());
  return true;
}

bool WritePng(const QString& path, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    kestavon::DrawSatellite(painter, QRectF(0, 0, size, size));
  }
  QSaveFile file(path);
  if (!OpenBeside(file)) return false;
  if (!image.save(&file, "PNG")) return Fail(path + ": the PNG could not be written");
  return Commit(file);
}

bool WriteSvg(const QString& path) {
  QSaveFile file(path);
  if (!OpenBeside(file)) return false;
  QSvgGenerator svg;
  svg.setOutputDevice(&file);
  svg.setSize(QSize(kGrid, kGrid));
  svg.setViewBox(QRect(0, 0, kGrid, kGrid));
  svg.setTitle(QStringLiteral("Kestavon Telemetry Decoder"));
  svg.setDescription(QStringLiteral("A small satellite with two solar wings"));
  {
    QPainter painter;
    if (!painter.begin(&svg)) return Fail(path + ": the SVG could not be started");
    kestavon::DrawSatellite(painter, QRectF(0, 0, kGrid, kGrid));
  }
  return Commit(file);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 3) {
    std::fprintf(stderr, "usage: kestavon-icons OUTPUT_FOLDER ICON_NAME\n");
    return 2;
  }
  const QString theme = arguments[1] + QStringLiteral("/hicolor/");
  const QString name = arguments[2];
  bool ok = true;
  for (const int size : kSizes) {
    ok = WritePng(theme + QStringLiteral("%1x%1/apps/").arg(size) + name + ".png", size) && ok;
  }
  ok = WriteSvg(theme + QStringLiteral("scalable/apps/") + name + ".svg") && ok;
  return ok ? 0 : 1;
}
