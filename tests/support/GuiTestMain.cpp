// Entry point of the interface suites: a QApplication with the Fusion style
// (inside the application's ReadableStyle) and the readable palette,
// DejaVu Sans at a fixed size, scale 1, locale en_US and zone UTC, so that
// layouts, texts and screenshots are the same on every machine. Without a
// display (discovery at build time, the offscreen suites) it uses the
// offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>

#include "AccessibleSegments.h"
#include "ReadableStyle.h"
#include "ThemeTints.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    setenv("QT_SCALE_FACTOR", "1", 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_STYLE_OVERRIDE");
    const char* platform = getenv("QT_QPA_PLATFORM");
    if ((!platform || !*platform) && !getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    QApplication::setStyle(new qm::ReadableStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QApplication::setPalette(qm::ThemeTints::readable(QApplication::style()->standardPalette()));
    qm::AccessibleSegments::install();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
