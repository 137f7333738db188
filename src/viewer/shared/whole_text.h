// Values shown whole. A value field is too narrow for a large value
// ("-137045.86"): rather than scroll the text and hide its first digits and
// its sign, the field draws it in a smaller size of its own font, and grows
// only where even that is too large.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

namespace kestavon {

// The smallest size a value is drawn in; below it digits no longer read.
inline constexpr double kSmallestValuePoints = 5.0;

// The width a line edit has for its text: inside its frame and the margins
// the line edit keeps on either side of the text, less the cursor's pixel.
inline double LineEditTextWidth(const QLineEdit* field) {
  QStyleOptionFrame panel;
  panel.initFrom(field);
  panel.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, field) : 0;
  panel.midLineWidth = 0;
  panel.state |= QStyle::State_Sunken;
  panel.features = QStyleOptionFrame::None;
  const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &panel, field);
  const QMargins margins = field->textMargins();
  constexpr int kLineEditSideMargin = 2;  // QLineEdit's own space left and right of the text
  return contents.width() - margins.left() - margins.right() - 2 * kLineEditSideMargin - 1;
}

// The width `text` takes in `font`, with the overhang of its first and last
// glyph.
inline double TextWidth(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font);
  return metrics.horizontalAdvance(text) + std::max(0.0, -metrics.minLeftBearing()) +
         std::max(0.0, -metrics.minRightBearing());
}

// The largest size of `font`, from its own size down in quarter points to
// kSmallestValuePoints, in which `text` fits `width`.
inline QFont FittingFont(QFont font, const QString& text, double width) {
  const double full = font.pointSizeF();
  for (double points = full; points >= kSmallestValuePoints; points -= 0.25) {
    font.setPointSizeF(points);
    if (TextWidth(font, text) <= width) return font;
  }
  font.setPointSizeF(kSmallestValuePoints);
  return font;
}

// From now on `field` shows every text it is given whole: in `font` when it
// fits, else in a smaller size of it; a text too long even for the smallest
// size widens the field to the right, over what stands beside it, until a
// text that fits comes. Call once the field has its place and size.
inline void KeepValueWhole(QLineEdit* field, const QFont& font) {
  const int designed = field->width();
  const auto fit = [field, font, designed](const QString& text) {
    if (field->width() != designed) field->resize(designed, field->height());
    const double room = LineEditTextWidth(field);
    const QFont fitting = FittingFont(font, text, room);
    if (field->font() != fitting) field->setFont(fitting);
    const double needed = TextWidth(fitting, text);
    if (needed > room) {
      field->resize(designed + static_cast<int>(std::ceil(needed - room)), field->height());
      field->raise();
    }
  };
  QObject::connect(field, &QLineEdit::textChanged, field, fit);
  fit(field->text());
}

}  // namespace kestavon
