#pragma once

// The few colours of the interface that are not palette roles: the green,
// orange and red of states and the accent of highlights. Each is a pair of
// tints, one for light and one for dark palettes, so a status never turns
// unreadable when the desktop switches to a dark theme.

#include <QColor>
#include <QPalette>

namespace qm {

enum class Tint { Green, Orange, Red, Accent, Secondary };

namespace ThemeTints {

// A palette is dark when its window colour is darker than middle grey.
bool isDark(const QPalette& palette);

QColor color(Tint tint, const QPalette& palette);

// The colour of captions and explanatory sentences under controls. The
// Secondary tint (the palette's disabled text) is too faint on the stock
// light palette for text meant to be read; this is the text colour mixed a
// little over a third of the way towards the window's, readable on light and
// dark palettes alike.
QColor caption(const QPalette& palette);

}  // namespace ThemeTints
}  // namespace qm
