// One-pixel lines written straight into a picture, which is then drawn at
// once. A raster painter blends an aliased line pixel by pixel, a call for
// each, and a one-pixel-wide rectangle row by row; the envelope of a noisy
// channel over thousands of records covers much of a plot in such lines,
// and written here each pixel costs one store. The chart and the plots draw
// their envelopes through it on screen and in PNG pictures; painters that
// keep drawing commands (SVG) or scale get the lines themselves instead
// (see Applies). Needs Qt Gui.
#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace kestavon {

class PixelCanvas {
 public:
  // Whether the painter's pixels are the device's pixels: a raster painter
  // on a device of one pixel to the point (a high-density screen gets the
  // sharper lines), without a transform beyond a whole-pixel shift.
  static bool Applies(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
    if (painter.device() == nullptr || painter.device()->devicePixelRatioF() != 1) return false;
    const QTransform& t = painter.worldTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
  }

  // A transparent picture over `box`, in the painter's coordinates. When
  // there is no memory for it the canvas is not Ready, and the lines must go
  // to the painter instead.
  explicit PixelCanvas(QRect box) : box_(box), image_(box.size(), QImage::Format_ARGB32_Premultiplied) {
    if (image_.isNull()) return;
    image_.fill(Qt::transparent);
    stride_ = static_cast<size_t>(image_.bytesPerLine() / 4);
    pixels_ = reinterpret_cast<QRgb*>(image_.bits());
  }

  bool Ready() const { return pixels_ != nullptr; }

  // Pixels x, from..to (inclusive, either order) of column x.
  void Column(int x, int from, int to, QRgb colour) {
    if (pixels_ == nullptr) return;
    x -= box_.left();
    if (x < 0 || x >= box_.width()) return;
    if (from > to) std::swap(from, to);
    from = std::max(from - box_.top(), 0);
    to = std::min(to - box_.top(), box_.height() - 1);
    QRgb* at = pixels_ + static_cast<size_t>(x) + static_cast<size_t>(std::max(from, 0)) * stride_;
    for (int y = from; y <= to; ++y, at += stride_) *at = colour;
  }

  // The pixels of an aliased one-pixel line from the pixel holding a to the
  // one holding b, b left out as a raster painter leaves a line's last
  // pixel (Bresenham).
  void Line(QPointF a, QPointF b, QRgb colour) {
    if (pixels_ == nullptr) return;
    int x0 = static_cast<int>(std::floor(a.x())) - box_.left();
    int y0 = static_cast<int>(std::floor(a.y())) - box_.top();
    const int x1 = static_cast<int>(std::floor(b.x())) - box_.left();
    const int y1 = static_cast<int>(std::floor(b.y())) - box_.top();
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    while (x0 != x1 || y0 != y1) {
      if (x0 >= 0 && x0 < box_.width() && y0 >= 0 && y0 < box_.height()) {
        pixels_[static_cast<size_t>(x0) + static_cast<size_t>(y0) * stride_] = colour;
      }
      const int twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        x0 += sx;
      }
      if (twice <= dx) {
        error += dx;
        y0 += sy;
      }
    }
  }

  void DrawOn(QPainter& painter) const {
    if (pixels_ != nullptr) painter.drawImage(box_.topLeft(), image_);
  }

 private:
  QRect box_;
  QImage image_;
  size_t stride_ = 0;
  QRgb* pixels_ = nullptr;
};

}  // namespace kestavon
