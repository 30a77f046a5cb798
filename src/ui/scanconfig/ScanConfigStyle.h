#pragma once
// The text styles the scan configuration forms share: caption and callout
// steps from the body font, and notes in the secondary colour. A tinted
// label remembers its tint, so retint() gives it the colour of a new palette
// when the desktop switches between light and dark while a form is open.
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <optional>

namespace qm::ScanConfigStyle {

inline QFont caption(const QFont& f) { return scaledFont(f, 0.85); }
inline QFont callout(const QFont& f) { return scaledFont(f, 0.95); }

inline const char* tintProperty = "scanConfigTint";
inline const char* symbolProperty = "scanConfigSymbol";

inline void paint(QLabel* l, const QPalette& palette)
{
    const QVariant tint = l->property(tintProperty);
    if (!tint.isValid())
        return;
    // Notes are sentences to be read: the secondary tint (disabled text) is
    // too faint for them on light palettes, so they take the caption colour.
    const Tint chosen = Tint(tint.toInt());
    const QColor colour = chosen == Tint::Secondary ? ThemeTints::caption(palette) : ThemeTints::color(chosen, palette);
    const QString symbol = l->property(symbolProperty).toString();
    if (!symbol.isEmpty()) {
        l->setPixmap(SymbolIcons::tinted(symbol, 14, colour));
        return;
    }
    if (l->palette().color(QPalette::WindowText) == colour)
        return;
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
}

// Gives a tinted label its tint again whenever the palette it inherits
// changes: the form's own change event comes before its labels have the
// new palette, so a tint worked out there was the old palette's.
class Retinter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            if (auto* l = qobject_cast<QLabel*>(watched))
                paint(l, l->palette());
        return false;
    }
};

// A wrapping label in a font and, optionally, a tint.
inline QLabel* note(const QString& s, const QFont& font, const QPalette& palette,
                    std::optional<Tint> tint = Tint::Secondary)
{
    auto* l = new QLabel(s);
    l->setFont(font);
    l->setWordWrap(true);
    if (tint) {
        l->setProperty(tintProperty, int(*tint));
        paint(l, palette);
        l->installEventFilter(new Retinter(l));
    }
    return l;
}

// A small symbol in a tint.
inline QLabel* symbol(const QString& name, const QPalette& palette, Tint tint = Tint::Secondary)
{
    auto* l = new QLabel;
    l->setProperty(tintProperty, int(tint));
    l->setProperty(symbolProperty, name);
    paint(l, palette);
    l->installEventFilter(new Retinter(l));
    return l;
}

// Every tinted label under `root` in the colours of its palette now.
inline void retint(QWidget* root)
{
    for (QLabel* l : root->findChildren<QLabel*>())
        paint(l, root->palette());
}

} // namespace qm::ScanConfigStyle
