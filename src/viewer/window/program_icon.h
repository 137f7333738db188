// The program's icon: a small satellite with two solar wings, drawn in code
// so it scales to every size the desktop asks for.
#pragma once

#include <QIcon>
#include <QRectF>

class QPainter;

namespace kestavon {

QIcon ProgramIcon();

// The satellite of the icon, drawn into `box` (a square looks as meant):
// a body with two solar wings and a whip antenna. The about window shows it
// too.
void DrawSatellite(QPainter& painter, const QRectF& box);

}  // namespace kestavon
