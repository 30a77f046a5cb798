#include "Screenshots.h"
#include "ThemeTints.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(ThemeTintsTest, darkPalettesGetTheirOwnTintsAndReadableContrast)
{
    const QPalette light = GuiTest::lightPalette();
    const QPalette dark = GuiTest::darkPalette();
    EXPECT_FALSE(ThemeTints::isDark(light));
    EXPECT_TRUE(ThemeTints::isDark(dark));
    for (Tint t : {Tint::Green, Tint::Orange, Tint::Red}) {
        EXPECT_NE(ThemeTints::color(t, light), ThemeTints::color(t, dark));
        // Each tint stands out from the window colour it is drawn on.
        for (const QPalette* p : {&light, &dark}) {
            const int diff = std::abs(ThemeTints::color(t, *p).lightness()
                                      - p->color(QPalette::Window).lightness());
            EXPECT_GT(diff, 40) << int(t);
        }
    }
    EXPECT_EQ(ThemeTints::color(Tint::Accent, dark), dark.color(QPalette::Highlight));
}
