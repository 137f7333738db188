/*
 * Renders a scene into in-memory PNG or SVG bytes through the shared PaintPlots, and chooses the
 * format from a path's extension.
 */
#include "viewer/plots/plot_picture.h"

#include <QBuffer>
#include <QImage>
#include <QSvgGenerator>

#include "viewer/plots/plot_painter.h"

namespace kestavon::plots_window {

std::optional<PictureFormat> PictureFormatOf(const QString& path) {
  // The match ignores case, so "a.PNG" is a PNG; any other ending gives nullopt.
  if (path.endsWith(".png", Qt::CaseInsensitive)) return PictureFormat::Png;
  if (path.endsWith(".svg", Qt::CaseInsensitive)) return PictureFormat::Svg;
  return std::nullopt;
}

QByteArray PictureBytes(const PlotScene& scene, QSize size, PictureFormat format, bool* outOfMemory) {
  // The flag is reset first, so it reads false after every return except a failed image
  // allocation.
  if (outOfMemory != nullptr) *outOfMemory = false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (format == PictureFormat::Png) {
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
      // A size the options accept is refused only when its pixels cannot
      // be had.
      if (outOfMemory != nullptr) *outOfMemory = true;
      // An empty array means failure here, as it does for a failed save or a painter that cannot
      // start.
      return {};
    }
    {
      // The painter is scoped so that it ends before the image is saved.
      QPainter painter(&image);
      PaintPlots(painter, size, scene);
    }
    if (!image.save(&buffer, "PNG")) return {};
  } else {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // The view box matches the size, so one painter unit is one SVG unit.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(scene.title);
    QPainter painter;
    if (!painter.begin(&svg)) return {};
    PaintPlots(painter, size, scene);
    painter.end();
  }
  return bytes;
}

}  // namespace kestavon::plots_window
