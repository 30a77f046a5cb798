#include "ThemeTints.h"

namespace qm::ThemeTints {

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor color(Tint tint, const QPalette& palette)
{
    const bool dark = isDark(palette);
    switch (tint) {
    case Tint::Green:
        return dark ? QColor(48, 209, 88) : QColor(36, 138, 61);
    case Tint::Orange:
        return dark ? QColor(255, 159, 10) : QColor(201, 52, 0);
    case Tint::Red:
        return dark ? QColor(255, 69, 58) : QColor(215, 0, 21);
    case Tint::Accent:
        return palette.color(QPalette::Highlight);
    case Tint::Secondary:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    }
    return palette.color(QPalette::WindowText);
}

}  // namespace qm::ThemeTints
