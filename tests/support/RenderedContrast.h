#pragma once

// Contrast measured on the rendered screen, the way a reader meets it: the
// window is grabbed as a whole and every piece of text in it (labels,
// link-like flat buttons, the cells of selected rows) is measured against
// the ground it is drawn on. The ground is the commonest colour of the
// text's box, the ink the pixel that stands furthest from it.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>

class QWidget;

namespace qm::GuiTest {

// The contrast of the ink in `area` of `image` against its ground.
double inkContrast(const QImage& image, const QRect& area);

// The commonest colour of `area`.
QColor groundColour(const QImage& image, const QRect& area);

// The contrast of two colours of the picture.
double pixelContrast(const QImage& image, const QPoint& a, const QPoint& b);

// Every piece of text of `window` that reads below `floor`, each as
// "<what> '<text>' <ratio>:1"; disabled text is left out.
QStringList textContrastFaults(QWidget* window, double floor = 4.5);

}  // namespace qm::GuiTest

namespace qm::GuiTest {

// Switches the application to the dark palette and back to the light one,
// measuring `window` after each switch; each fault says in which palette.
QStringList textContrastFaultsAfterSwitches(QWidget* window, double floor = 4.5);

}  // namespace qm::GuiTest
