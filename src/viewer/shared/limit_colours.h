// The colours of the limit states. A coloured value field gets both its
// background and its text colour, so it reads the same in a light and a dark
// theme: black on yellow, white on red.
#pragma once

#include <QColor>

#include "limits/channel_limits.h"

namespace kestavon::look {

// An amber clearly darker than the selected field's light yellow (255, 255,
// 192), so that a selected channel in yellow alarm never looks merely
// selected, also to an eye that tells the two hues apart poorly; black text
// still reads on it.
inline const QColor kYellowState(255, 170, 0);
inline const QColor kRedState(200, 0, 0);
// Marks drawn on the white chart: a darker yellow that shows against white.
inline const QColor kYellowMark(220, 160, 0);

inline QColor StateBackground(LimitLevel level) { return level == LimitLevel::Red ? kRedState : kYellowState; }
inline QColor StateText(LimitLevel level) { return level == LimitLevel::Red ? QColor(Qt::white) : QColor(Qt::black); }
inline QColor StateMark(LimitLevel level) { return level == LimitLevel::Red ? kRedState : kYellowMark; }

}  // namespace kestavon::look
