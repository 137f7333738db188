/*
 * Paints a satellite with painter primitives on a 64 x 64 grid that is scaled to any box, and
 * builds the program icon from renderings of it at several pixel sizes.
 */
#include "viewer/window/program_icon.h"

#include <QPainter>
#include <QPixmap>

namespace kestavon {
namespace {

QPixmap Satellite(int size) {
  QPixmap pixmap(size, size);
  // The pixmap starts transparent, so only the drawing shows around the satellite.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawSatellite(painter, QRectF(0, 0, size, size));
  return pixmap;
}

}  // namespace

void DrawSatellite(QPainter& painter, const QRectF& box) {
  // save and restore bracket the transform, pen and brush changes, so the caller's painter comes
  // back unchanged. A box that is not square stretches the figure along one axis.
  painter.save();
  painter.translate(box.topLeft());
  painter.scale(box.width() / 64.0, box.height() / 64.0);  // drawn on a 64 x 64 grid
  painter.setPen(QPen(QColor(20, 30, 60), 1.5));
  painter.setBrush(QColor(40, 70, 150));
  painter.drawRect(QRectF(2, 22, 20, 20));   // left wing
  painter.drawRect(QRectF(42, 22, 20, 20));  // right wing
  painter.setPen(QPen(QColor(70, 70, 70), 2));
  painter.setBrush(QColor(200, 200, 205));
  painter.drawRect(QRectF(22, 20, 20, 24));  // body
  // The panel and the antenna line keep the body's grey pen; only the brush changes.
  painter.setBrush(QColor(230, 180, 60));
  painter.drawRect(QRectF(27, 26, 10, 12));
  painter.drawLine(QPointF(36, 20), QPointF(46, 6));  // antenna
  painter.setBrush(QColor(200, 40, 40));
  painter.drawEllipse(QPointF(46, 6), 3, 3);
  painter.restore();
}

QIcon ProgramIcon() {
  QIcon icon;
  // One pixmap for each size from 16 to 128 pixels lets QIcon pick a close size instead of scaling
  // a single image.
  for (const int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(Satellite(size));
  return icon;
}

}  // namespace kestavon
