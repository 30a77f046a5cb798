#pragma once
// Text colours that follow the palette: links and link-like buttons take the
// readable link colour (ThemeTints::link), secondary labels the secondary
// tint, now and after every change of palette, so a switch between light
// and dark never leaves them in the other palette's colour. The colour is
// worked out again one turn after each change too: a screen that rebuilds
// its rows while the change runs makes them before their parents have the
// new palette.
#include <functional>

class QColor;
class QPalette;
class QWidget;

namespace qm::LinkColour {

void follow(QWidget* widget);

// The widget's text (window text and button text) in `colour` of its palette.
void followColour(QWidget* widget, std::function<QColor(const QPalette&)> colour);
void followSecondary(QWidget* widget);

} // namespace qm::LinkColour
