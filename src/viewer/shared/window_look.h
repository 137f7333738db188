// The window's look, shared by the main window, the about window, the chart
// and the snapshot: its title, client area size, colours and font.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRgb>
#include <QString>
#include <QWidget>

namespace kestavon::look {

inline const QString kProgramTitle = QStringLiteral("Kestavon Telemetry Decoder");
inline constexpr int kClientWidth = 712;
inline constexpr int kClientHeight = 599;

// The background of the window and its fields; the snapshot's PNG makes it
// transparent.
inline constexpr QRgb kWindowGrey = qRgb(240, 240, 240);
inline const QColor kCaptionGrey(128, 128, 128);
inline const QColor kWhite(255, 255, 255);
inline const QColor kLightYellow(255, 255, 192);

// The window's sans-serif at a point size (8.25 for ordinary text).
// Liberation Sans has the metrics of the usual Windows sans-serif fonts, so
// the captions fit their places.
inline QFont WindowFont(double points, bool bold) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// Sets one colour of a widget's palette; an unchanged colour costs nothing.
inline void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  if (palette.color(role) == colour) return;
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

}  // namespace kestavon::look
