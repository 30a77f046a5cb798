#pragma once
// The text styles and small pieces the device sheets share: steps from the
// body font, and labels in a state colour of the current palette.
#include "ScaledFont.h"
#include "ThemeTints.h"

#include <QLabel>
#include <QPalette>

namespace qm::SheetStyle {

inline QFont caption(const QFont& f) { return scaledFont(f, 0.85); }
inline QFont callout(const QFont& f) { return scaledFont(f, 0.95); }
inline QFont headline(const QFont& f) { return scaledFont(f, 1.0, QFont::DemiBold); }
inline QFont title3(const QFont& f) { return scaledFont(f, 1.25, QFont::DemiBold); }
inline QFont title(const QFont& f) { return scaledFont(f, 1.6, QFont::DemiBold); }

inline QLabel* text(const QString& s, const QFont& font, const QPalette& palette, std::optional<Tint> tint = std::nullopt)
{
    auto* l = new QLabel(s);
    l->setFont(font);
    l->setWordWrap(true);
    if (tint) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, ThemeTints::color(*tint, palette));
        l->setPalette(p);
    }
    return l;
}

} // namespace qm::SheetStyle
