#pragma once

// Screenshots of real widgets for the interface suites: each screen is grabbed
// once in the light and once in the dark palette and written to
// build/screenshots/<name>-light.png and <name>-dark.png, where a reviewer
// looks at them.

#include <QImage>
#include <QPalette>
#include <QString>
#include <QStringList>

class QWidget;

namespace qm::GuiTest {

// True when the suite runs on a real X server (Xvfb), not offscreen.
bool hasRealDisplay();

QPalette lightPalette();
QPalette darkPalette();

// Sets the palette of the whole application and lets every widget repaint.
void usePalette(const QPalette& palette);

// An image whose pixels are all one colour.
bool isBlank(const QImage& image);

QString screenshotDir();

// Shows the widget if needed, grabs it in both palettes and writes the two
// files; returns their paths. The application's palette is light afterwards.
// A blank grab fails the calling test.
QStringList writeScreenshots(QWidget* widget, const QString& name);

}  // namespace qm::GuiTest
