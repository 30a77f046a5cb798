#pragma once

// The few colours of the interface that are not palette roles: the green,
// orange and red of states, the accent of highlights and the grey of
// secondary text. Each follows the palette, with its own tint for light and
// dark palettes, so a status never turns unreadable when the desktop
// switches to a dark theme.

#include <QColor>
#include <QPalette>

namespace qm {

enum class Tint { Green, Orange, Red, Accent, Secondary };

namespace ThemeTints {

// A palette is dark when its window colour is darker than middle grey.
bool isDark(const QPalette& palette);

QColor color(Tint tint, const QPalette& palette);

// The contrast ratio of two colours (1 to 21), from their relative
// luminance as the accessibility guidelines define it.
double contrast(const QColor& a, const QColor& b);

// What text must reach against the surface it is drawn on: 4.5 for text a
// user reads, 3 for placeholders, disabled text and the outlines of
// controls.
inline constexpr double readableContrast = 4.5;
inline constexpr double faintContrast = 3.0;

// The surfaces of the interface text is drawn on: the window, the base of
// lists and fields, alternate rows, buttons and the raised level of cards.
QList<QColor> surfaces(const QPalette& palette);

// The colour furthest from `text` on the way to `window` (at most `furthest`
// of the way, in steps of `step`) that still keeps `floor` against every
// ground; `text` itself when nothing on the way does.
QColor towardsWindow(const QColor& text, const QColor& window, const QList<QColor>& grounds, double floor,
                     double furthest, double step = 0.02);

// The background of cards and grouped boxes: one step away from the window.
QColor raised(const QPalette& palette);

// Secondary text: captions, explanatory sentences, the lesser columns of a
// table, hints and the labels of facts. The text colour moved towards the
// window's only as far as it stays readable on every surface; this is the
// Secondary tint and the caption colour alike.
QColor secondary(const QPalette& palette);
QColor caption(const QPalette& palette);

// Links and link-like buttons: the palette's link colour moved towards the
// text colour until it reads on every surface (a dark palette that kept a
// light theme's deep blue, or the selection blue used as a link, fell to
// 2.6:1 and 4:1).
QColor link(const QPalette& palette);

// `wanted` moved towards `towards` until it reaches `floor` against
// `ground`; `towards` when nothing on the way does.
QColor readableOn(const QColor& wanted, const QColor& ground, const QColor& towards, double floor = readableContrast + 0.2);

// The chosen segment of a picker: a fill that stands out from the
// unchosen segments' button colour as a graphic must (3:1), and a text
// colour that reads on it. Fusion drew it one shade darker (1.1:1).
struct Chosen {
    QColor fill;
    QColor text;
};
Chosen chosen(const QPalette& palette);

// `top` at `alpha` over `ground`, as a painter would blend them.
QColor blend(const QColor& top, double alpha, const QColor& ground);

// The palette as the interface uses it: placeholder text in the secondary
// tint (labels take that role too), disabled text no fainter than the faint
// floor, a selection colour its text reads on, a link colour that reads. Applied to every palette the
// application takes on.
QPalette readable(QPalette palette);

// The dark palette taken when the desktop prefers dark and its own theme
// offers none: a Fusion palette like those dark desktop themes ship.
QPalette darkPalette();

}  // namespace ThemeTints
}  // namespace qm
