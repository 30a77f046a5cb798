#include "Screenshots.h"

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
    return QApplication::style()->standardPalette();
}

QPalette darkPalette()
{
    // A dark Fusion palette like the ones desktop themes ship: window colour
    // lightness well below 128, so the interface picks its dark tints.
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    const QColor disabled(127, 127, 127), highlight(42, 130, 218);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, highlight);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(45, 45, 45));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    p.setColor(QPalette::Shadow, QColor(20, 20, 20));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    return p;
}

void usePalette(const QPalette& palette)
{
    QApplication::setPalette(palette);
    QApplication::processEvents();
}

bool isBlank(const QImage& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return true;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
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
    const std::pair<const char*, QPalette> looks[] = {{"dark", darkPalette()},
                                                      {"light", lightPalette()}};
    for (const auto& [suffix, palette] : looks) {
        usePalette(palette);
        widget->update();
        QTest::qWait(50);
        const QImage image = widget->grab().toImage();
        EXPECT_FALSE(isBlank(image)) << name.toStdString() << "-" << suffix << " is blank";
        const QString path = screenshotDir() + QLatin1Char('/') + name + QLatin1Char('-')
                             + QLatin1String(suffix) + QStringLiteral(".png");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        written << path;
    }
    return written;
}

}  // namespace qm::GuiTest
