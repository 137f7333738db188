#include "viewer/window/status_line.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kestavon {
namespace {

// QLineEdit's own space left and right of its text.
constexpr int kSideMargin = 2;

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, &StatusLine::ShowToolTip);
}

void StatusLine::SetDetails(const QString& details) {
  details_ = details;
  ShowToolTip();
}

QRect StatusLine::LineRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
  const int height = fontMetrics().height();
  return QRect(contents.x() + kSideMargin, contents.y() + (contents.height() - height + 1) / 2,
               contents.width() - 2 * kSideMargin, height);
}

QString StatusLine::ShownText() const {
  // The line edit needs a pixel for its cursor beside the text.
  return fontMetrics().elidedText(text(), Qt::ElideRight, LineRect().width() - 1);
}

void StatusLine::ShowToolTip() {
  const bool cut = ShownText() != text();
  QString tip = cut ? text() : QString();
  if (!details_.isEmpty()) tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) + details_;
  setToolTip(tip);
}

void StatusLine::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  ShowToolTip();
}

void StatusLine::paintEvent(QPaintEvent* event) {
  const QString shown = ShownText();
  // A text that fits, and any text while the user selects in it, is drawn
  // by the line edit itself.
  if (shown == text() || hasSelectedText()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const QRect line = LineRect();
  painter.setClipRect(line.adjusted(0, 0, 1, 0));
  painter.setPen(palette().color(QPalette::Text));
  painter.setFont(font());
  painter.drawText(QPointF(line.left(), line.top() + fontMetrics().ascent()), shown);
}

}  // namespace kestavon
