#include "ReadableStyle.h"
#include "Screenshots.h"
#include "ThemeTints.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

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

TEST(ThemeTintsTest, contrastIsTheRatioOfRelativeLuminances)
{
    EXPECT_NEAR(ThemeTints::contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ThemeTints::contrast(Qt::white, Qt::white), 1.0, 0.001);
    // The grey that secondary text used to be, on white: unreadable.
    EXPECT_NEAR(ThemeTints::contrast(QColor(190, 190, 190), Qt::white), 1.9, 0.05);
    EXPECT_NEAR(ThemeTints::contrast(QColor(118, 118, 118), Qt::white), 4.54, 0.05);
}

// Every text colour the screens draw with, against every surface it is drawn
// on, in the light palette of the tests (Fusion's own), the dark one and a
// light palette of a desktop theme with faint greys: read text reaches 4.5:1,
// placeholders and disabled text 3:1.
TEST(ThemeTintsTest, everyTextTheScreensUseReadsOnItsSurfacesInBothPalettes)
{
    QPalette faint = QApplication::style()->standardPalette();
    faint.setColor(QPalette::Disabled, QPalette::WindowText, QColor(220, 220, 220));
    faint.setColor(QPalette::PlaceholderText, QColor(200, 200, 200));
    const std::pair<const char*, QPalette> palettes[] = {
        {"light", GuiTest::lightPalette()}, {"dark", GuiTest::darkPalette()}, {"faint theme", ThemeTints::readable(faint)}};
    for (const auto& [name, p] : palettes) {
        const QList<QColor> all = ThemeTints::surfaces(p);
        const QColor window = p.color(QPalette::Window), base = p.color(QPalette::Base);
        struct Case {
            const char* what;
            QColor text;
            QList<QColor> grounds;
            double floor;
        };
        const Case cases[] = {
            {"window text", p.color(QPalette::WindowText), all, 4.5},
            {"text", p.color(QPalette::Text), {base, p.color(QPalette::AlternateBase)}, 4.5},
            {"button text", p.color(QPalette::ButtonText), {p.color(QPalette::Button)}, 4.5},
            {"secondary", ThemeTints::color(Tint::Secondary, p), all, 4.5},
            {"caption", ThemeTints::caption(p), all, 4.5},
            // Labels of the search screens take the placeholder role.
            {"placeholder role", p.color(QPalette::PlaceholderText), all, 4.5},
            {"inactive placeholder", p.color(QPalette::Inactive, QPalette::PlaceholderText), {base}, 3.0},
            {"disabled window text", p.color(QPalette::Disabled, QPalette::WindowText), {window}, 3.0},
            {"disabled text", p.color(QPalette::Disabled, QPalette::Text), {base}, 3.0},
            {"disabled button text", p.color(QPalette::Disabled, QPalette::ButtonText), {p.color(QPalette::Button)}, 3.0},
            {"selected text", p.color(QPalette::HighlightedText), {p.color(QPalette::Highlight)}, 4.5},
            {"tool tip", p.color(QPalette::ToolTipText), {p.color(QPalette::ToolTipBase)}, 4.5},
            {"link", p.color(QPalette::Link), {window, base}, 4.5},
            // States written in their colour: "Online", "Scan failed", sizes over a limit.
            {"green", ThemeTints::color(Tint::Green, p), all, 4.5},
            {"orange", ThemeTints::color(Tint::Orange, p), all, 4.5},
            {"red", ThemeTints::color(Tint::Red, p), all, 4.5},
        };
        for (const Case& c : cases) {
            for (const QColor& g : c.grounds)
                EXPECT_GE(ThemeTints::contrast(c.text, g), c.floor)
                    << name << ": " << c.what << " " << c.text.name().toStdString() << " on "
                    << g.name().toStdString();
        }
        // Secondary text stays a step away from the main text colour, or it
        // would be no secondary level at all.
        EXPECT_NE(ThemeTints::secondary(p), p.color(QPalette::WindowText)) << name;
    }
}

// The dark palette the application takes when the desktop prefers dark is
// the one the screenshots show.
TEST(ThemeTintsTest, theDarkPaletteOfTheScreenshotsIsTheApplicationsOwn)
{
    EXPECT_EQ(GuiTest::darkPalette(), ThemeTints::readable(ThemeTints::darkPalette()));
    EXPECT_TRUE(ThemeTints::isDark(ThemeTints::darkPalette()));
}

// An unticked check box drawn by the application's style, on the window
// colour: its outline reaches the faint floor in both palettes (Fusion's own
// outline all but vanished into a dark window).
TEST(ThemeTintsTest, anUntickedCheckBoxShowsItsOutlineInBothPalettes)
{
    ASSERT_NE(dynamic_cast<ReadableStyle*>(QApplication::style()), nullptr);
    for (const QPalette& palette : {GuiTest::lightPalette(), GuiTest::darkPalette()}) {
        QCheckBox box(QStringLiteral("Include hidden files"));
        box.setPalette(palette);
        box.resize(box.sizeHint());
        const QImage image = box.grab().toImage();
        const QColor window = palette.color(QPalette::Window);
        double best = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < std::min(image.width(), 20); ++x)
                best = std::max(best, ThemeTints::contrast(image.pixelColor(x, y), window));
        EXPECT_GE(best, ThemeTints::faintContrast) << ThemeTints::isDark(palette);
        EXPECT_GE(ThemeTints::contrast(ReadableStyle::outline(palette), window), ThemeTints::faintContrast);
    }
}

// The arrow the column browser draws beside an unselected folder, on the
// base colour of its list: it reaches the faint floor in both palettes (it
// was all but invisible in the dark one).
TEST(ThemeTintsTest, TheColumnBrowsersArrowShowsInBothPalettes)
{
    for (const QPalette& palette : {GuiTest::lightPalette(), GuiTest::darkPalette()}) {
        const QColor base = palette.color(QPalette::Base);
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(base);
        QStyleOptionViewItem option;
        option.palette = palette;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled;
        QPainter painter(&image);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorColumnViewArrow, &option, &painter);
        painter.end();
        double best = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, ThemeTints::contrast(image.pixelColor(x, y), base));
        EXPECT_GE(best, ThemeTints::faintContrast) << ThemeTints::isDark(palette);
    }
}

// A ticked menu item with a symbol shows the same tick as one without (the
// Kind menu's items all have symbols; Fusion drew the symbol alone, a little
// sunken, so the chosen kinds could not be told apart).
TEST(ThemeTintsTest, ATickedMenuItemWithASymbolShowsItsTick)
{
    QMenu menu;
    QPixmap symbol(16, 16);
    symbol.fill(QColor(200, 40, 40));
    QAction* withSymbol = menu.addAction(QIcon(symbol), QStringLiteral("Image"));
    QAction* plain = menu.addAction(QStringLiteral("Image"));
    QAction* unticked = menu.addAction(QIcon(symbol), QStringLiteral("Image"));
    for (QAction* a : {withSymbol, plain, unticked})
        a->setCheckable(true);
    withSymbol->setChecked(true);
    plain->setChecked(true);
    menu.resize(menu.sizeHint());
    menu.ensurePolished();
    const QImage image = menu.grab().toImage();
    // The column of ticks and symbols, left of the titles.
    const auto column = [&](QAction* a) {
        const QRect r = menu.actionGeometry(a);
        return image.copy(QRect(r.left(), r.center().y() - 7, 22, 14)).convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(column(withSymbol), column(plain)) << "the ticked item shows its tick";
    EXPECT_NE(column(unticked), column(plain)) << "an unticked item keeps its symbol";
}
