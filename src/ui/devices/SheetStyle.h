#pragma once
// The text styles and small pieces the device sheets share: steps from the
// body font, and labels and symbols in a state colour. A coloured piece
// remembers its tint, so retint() gives it the colour of a new palette
// (a desktop switching to a dark theme while the sheet is open).
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QLabel>
#include <QPalette>

namespace qm::SheetStyle {

inline QFont caption(const QFont& f) { return scaledFont(f, 0.85); }
inline QFont callout(const QFont& f) { return scaledFont(f, 0.95); }
inline QFont headline(const QFont& f) { return scaledFont(f, 1.0, QFont::DemiBold); }
inline QFont title3(const QFont& f) { return scaledFont(f, 1.25, QFont::DemiBold); }
inline QFont title(const QFont& f) { return scaledFont(f, 1.6, QFont::DemiBold); }

inline const char* tintProperty = "sheetTint";
inline const char* symbolProperty = "sheetSymbol";
inline const char* sizeProperty = "sheetSymbolSize";

// The colour of a piece: a tint, or the palette's text colour (-1).
inline QColor colourOf(int tint, const QPalette& palette)
{
    return tint < 0 ? palette.color(QPalette::WindowText) : ThemeTints::color(Tint(tint), palette);
}

inline void paint(QLabel* l, const QPalette& palette)
{
    const QVariant tint = l->property(tintProperty);
    if (!tint.isValid())
        return;
    const QColor colour = colourOf(tint.toInt(), palette);
    const QString symbol = l->property(symbolProperty).toString();
    if (!symbol.isEmpty()) {
        l->setPixmap(SymbolIcons::tinted(symbol, l->property(sizeProperty).toInt(), colour));
        return;
    }
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
}

inline QLabel* text(const QString& s, const QFont& font, const QPalette& palette, std::optional<Tint> tint = std::nullopt)
{
    auto* l = new QLabel(s);
    l->setFont(font);
    l->setWordWrap(true);
    if (tint) {
        l->setProperty(tintProperty, int(*tint));
        paint(l, palette);
    }
    return l;
}

// A symbol in a tint, or in the text colour without one.
inline QLabel* symbol(const QString& name, int size, const QPalette& palette, std::optional<Tint> tint = std::nullopt)
{
    auto* l = new QLabel;
    l->setProperty(tintProperty, tint ? int(*tint) : -1);
    l->setProperty(symbolProperty, name);
    l->setProperty(sizeProperty, size);
    paint(l, palette);
    return l;
}

// Every coloured piece under `root` in the colours of its palette now.
inline void retint(QWidget* root)
{
    for (QLabel* l : root->findChildren<QLabel*>())
        paint(l, root->palette());
}

} // namespace qm::SheetStyle
