#include "ThemeTints.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cmath>

namespace qm::ThemeTints {

namespace {

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mix(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// The colours a tint is worked out from, as the key of its memo: a widget's
// palette can keep its cache key while the palette it inherits changes
// under it, so the key is the colours themselves.
using PaletteKey = std::array<QRgb, 6>;
PaletteKey keyOf(const QPalette& palette)
{
    PaletteKey key{};
    size_t n = 0;
    for (auto role : {QPalette::Link, QPalette::Text, QPalette::Window, QPalette::Base, QPalette::AlternateBase,
                      QPalette::Button})
        key[n++] = palette.color(QPalette::Active, role).rgba();
    return key;
}

// The colour `find` gives for `palette`, kept for the colours last asked
// about (one memo per call site, as each `find` is its own lambda type).
template <class Find>
QColor memoised(const QPalette& palette, Find find)
{
    struct Memo {
        PaletteKey key{};
        bool set = false;
        QColor colour;
    };
    thread_local Memo memo;
    const PaletteKey key = keyOf(palette);
    if (!memo.set || memo.key != key) {
        memo.colour = find(palette);
        memo.key = key;
        memo.set = true;
    }
    return memo.colour;
}

double worstContrast(const QColor& c, const QList<QColor>& grounds)
{
    double worst = 21;
    for (const QColor& g : grounds)
        worst = std::min(worst, contrast(c, g));
    return worst;
}

} // namespace

QColor towardsWindow(const QColor& text, const QColor& window, const QList<QColor>& grounds, double floor,
                     double furthest, double step)
{
    QColor best = text;
    for (double t = 0.0; t <= furthest + 1e-9; t += step) {
        const QColor c = mix(text, window, t);
        if (worstContrast(c, grounds) < floor)
            break;
        best = c;
    }
    return best;
}

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QList<QColor> surfaces(const QPalette& palette)
{
    return {palette.color(QPalette::Active, QPalette::Window), palette.color(QPalette::Active, QPalette::Base),
            palette.color(QPalette::Active, QPalette::AlternateBase), palette.color(QPalette::Active, QPalette::Button),
            raised(palette)};
}

QColor raised(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    return isDark(palette) ? window.lighter(125) : window.darker(106);
}

QColor color(Tint tint, const QPalette& palette)
{
    const bool dark = isDark(palette);
    switch (tint) {
    case Tint::Green:
        return dark ? QColor(48, 209, 88) : QColor(20, 110, 45);
    case Tint::Orange:
        return dark ? QColor(255, 159, 10) : QColor(180, 45, 0);
    case Tint::Red:
        return dark ? QColor(255, 145, 135) : QColor(190, 0, 20);
    case Tint::Accent:
        return palette.color(QPalette::Highlight);
    case Tint::Secondary:
        return secondary(palette);
    }
    return palette.color(QPalette::WindowText);
}

namespace {

QColor secondaryOf(const QPalette& palette)
{
    // From the text colour of lists and fields, which the labels that take
    // this tint never override (they set their window text to it), so the
    // tint is the same read from their palette; a little headroom over the
    // floor, so antialiased strokes still read.
    return towardsWindow(palette.color(QPalette::Active, QPalette::Text),
                         palette.color(QPalette::Active, QPalette::Window), surfaces(palette),
                         readableContrast + 0.2, 0.6);
}

} // namespace

QColor secondary(const QPalette& palette)
{
    // Cells and labels ask for it on every paint, and finding it takes a few
    // hundred contrast measurements: the answer for the colours last asked
    // about is kept.
    return memoised(palette, [](const QPalette& p) { return secondaryOf(p); });
}


QColor readableOn(const QColor& wanted, const QColor& ground, const QColor& towards, double floor)
{
    for (double t = 0.0; t <= 1.0 + 1e-9; t += 0.02) {
        const QColor c = mix(wanted, towards, t);
        if (contrast(c, ground) >= floor)
            return c;
    }
    return towards;
}

QColor blend(const QColor& top, double alpha, const QColor& ground)
{
    return mix(ground, top, alpha);
}

Chosen chosen(const QPalette& palette)
{
    const QColor button = palette.color(QPalette::Active, QPalette::Button);
    const QColor away = isDark(palette) ? QColor(Qt::white) : QColor(Qt::black);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    QColor fill = highlight;
    // Fusion draws the unchosen segments a shade lighter than their button
    // colour (and its gradient lighter still): the fill stands out from both.
    const QColor drawn = button.lighter(150);
    const auto standsOut = [&](const QColor& c) {
        return std::min(contrast(c, button), contrast(c, drawn)) >= faintContrast + 0.2;
    };
    for (double t = 0.0; t <= 1.0 + 1e-9 && !standsOut(fill); t += 0.02)
        fill = mix(highlight, away, t);
    QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
    for (const QColor& other : {palette.color(QPalette::Active, QPalette::Text), QColor(Qt::black), QColor(Qt::white)})
        if (contrast(text, fill) < readableContrast + 0.2 && contrast(other, fill) > contrast(text, fill))
            text = other;
    return {fill, text};
}

QColor link(const QPalette& palette)
{
    return memoised(palette, [](const QPalette& p) {
        const QColor text = p.color(QPalette::Active, QPalette::Text);
        const QColor wanted = p.color(QPalette::Active, QPalette::Link);
        const QList<QColor> grounds = surfaces(p);
        QColor c = wanted;
        for (double t = 0.0; t <= 1.0 + 1e-9 && worstContrast(c, grounds) < readableContrast + 0.2; t += 0.02)
            c = mix(wanted, text, t);
        return c;
    });
}

QColor caption(const QPalette& palette)
{
    return secondary(palette);
}

QPalette readable(QPalette palette)
{
    const QColor placeholder = secondary(palette);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QList<QColor> grounds = surfaces(palette);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
    // Disabled text keeps its own colour when it is readable enough; a
    // fainter one moves towards the text colour until it is.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        const QColor disabled = palette.color(QPalette::Disabled, role);
        if (worstContrast(disabled, grounds) >= faintContrast)
            continue;
        QColor c = disabled;
        for (double t = 0.0; t <= 1.0 && worstContrast(c, grounds) < faintContrast + 0.1; t += 0.02)
            c = mix(disabled, text, t);
        palette.setColor(QPalette::Disabled, role, c);
    }
    // Links read on every surface, in light and dark alike.
    const QColor readableLink = link(palette);
    for (auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Link, readableLink);
    // Selected rows: the selection colour deepens (or lightens, under dark
    // selected text) until the text on it reads.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor on = palette.color(group, QPalette::HighlightedText);
        const QColor highlight = palette.color(group, QPalette::Highlight);
        const QColor towards = on.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white);
        QColor c = highlight;
        for (double t = 0.0; t <= 1.0 && contrast(on, c) < readableContrast + 0.1; t += 0.02)
            c = mix(highlight, towards, t);
        palette.setColor(group, QPalette::Highlight, c);
    }
    return palette;
}

QPalette darkPalette()
{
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
    p.setColor(QPalette::Link, QColor(90, 165, 240));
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

}  // namespace qm::ThemeTints
