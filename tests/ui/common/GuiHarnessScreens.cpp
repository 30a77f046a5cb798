// Proves the screenshot harness on a real X server: a window opens, is
// exposed, and both looks are written and not blank.
#include "Screenshots.h"
#include "ThemeTints.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

using namespace qm;

TEST(GuiHarnessScreens, writesLightAndDarkScreenshotsOfARealWindow)
{
    if (!GuiTest::hasRealDisplay())
        GTEST_SKIP() << "no X server";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Quillmarsh"));
    layout->addWidget(label);
    window.resize(320, 120);
    const QStringList files = GuiTest::writeScreenshots(&window, QStringLiteral("harness"));
    ASSERT_EQ(files.size(), 2);
    const QImage dark(files[0]), light(files[1]);
    ASSERT_FALSE(dark.isNull());
    ASSERT_FALSE(light.isNull());
    // The two looks differ where the window's background is.
    EXPECT_LT(dark.pixelColor(2, 2).lightness(), 128);
    EXPECT_GT(light.pixelColor(2, 2).lightness(), 128);
}
