/*
 * Sets each palette for the whole application, lets the event loop run, grabs the widget and saves
 * the picture as a PNG. writeScreenshots ties the helpers together and reports blank grabs and
 * failed saves as test failures, so it has to run inside a GoogleTest test with a QApplication
 * alive.
 */
#include "Screenshots.h"

#include "RenderedContrast.h"
#include "ThemeTints.h"

#include <iostream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStyle>
#include <QTest>
#include <QWidget>

namespace qm::GuiTest {

bool hasRealDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QPalette lightPalette()
{
    return ThemeTints::readable(QApplication::style()->standardPalette());
}

QPalette darkPalette()
{
    return ThemeTints::readable(ThemeTints::darkPalette());
}

void usePalette(const QPalette& palette)
{
    QApplication::setPalette(palette);
    // Handles the palette change events now, before the caller grabs anything.
    QApplication::processEvents();
}

bool isBlank(const QImage& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return true;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // Every pixel is compared with the first; one that differs settles it.
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (line[x] != first)
                return false;
    }
    return true;
}

QString screenshotDir()
{
    // QStringLiteral takes only a string literal, so the build has to define the macro with its
    // quotes.
    return QStringLiteral(QM_SCREENSHOT_DIR);
}

QStringList writeScreenshots(QWidget* widget, const QString& name)
{
    QStringList written;
    QDir().mkpath(screenshotDir());
    if (!widget->isVisible()) {
        widget->show();
        (void)QTest::qWaitForWindowExposed(widget);
    }
    // The order shows in the result: the dark file comes first in the returned list, and the light
    // palette stays set.
    const std::pair<const char*, QPalette> looks[] = {{"dark", darkPalette()},
                                                      {"light", lightPalette()}};
    for (const auto& [suffix, palette] : looks) {
        usePalette(palette);
        widget->update();
        QTest::qWait(50);
        const QImage image = widget->grab().toImage();
        // The report only goes to stderr; low contrast does not fail the test here.
        if (qEnvironmentVariableIsSet("QM_CONTRAST_REPORT"))
            for (const QString& fault : textContrastFaults(widget))
                std::cerr << "contrast " << name.toStdString() << "-" << suffix << ": " << fault.toStdString() << "\n";
        // EXPECT, not ASSERT, which cannot be used in a function that returns a value. The second
        // look is still written, and the list has two paths even when a check fails.
        EXPECT_FALSE(isBlank(image)) << name.toStdString() << "-" << suffix << " is blank";
        const QString path = screenshotDir() + QLatin1Char('/') + name + QLatin1Char('-')
                             + QLatin1String(suffix) + QStringLiteral(".png");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        written << path;
    }
    return written;
}

}  // namespace qm::GuiTest
