// The window's look, shared by the main window, the about window, the chart
// and the snapshot: its title, client area size, colours and font.
#pragma once

#include <QColor>
#include <algorithm>
#include <cmath>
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

// Relative luminance of a colour, 0 (black) to 1 (white), as the eye weighs
// red, green and blue.
inline double Luminance(const QColor& colour) {
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// How far apart two colours are in brightness: 1 (the same) to 21 (black and
// white). Ordinary text reads well from 4.5 on.
inline double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The theme's text colour where it reads on `background`, black otherwise.
// The window fixes its light backgrounds; a dark theme's light text would
// vanish on them, while a light theme keeps its own text colour.
inline QColor ReadableText(const QColor& theme, const QColor& background) {
  return ContrastRatio(theme, background) >= 4.5 ? theme : QColor(Qt::black);
}

// `palette` with the window's light backgrounds: the window grey, fields
// white (or the theme's own light field colour), and text colours that read
// on them in every colour group.
inline QPalette LightPalette(QPalette palette, const QColor& window) {
  const QColor theme = palette.color(QPalette::Active, QPalette::Base);
  const QColor base = Luminance(theme) >= 0.8 ? theme : QColor(Qt::white);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
      palette.setColor(group, role, ReadableText(palette.color(group, role), window));
    }
  }
  // Disabled text stays greyed, but visible.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    if (ContrastRatio(palette.color(QPalette::Disabled, role), window) < 2.5) {
      palette.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    }
  }
  return palette;
}

// Sets one colour of a widget's palette; an unchanged colour costs nothing.
inline void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  if (palette.color(role) == colour) return;
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

}  // namespace kestavon::look
