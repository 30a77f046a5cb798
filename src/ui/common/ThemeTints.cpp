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

QColor caption(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const double t = 0.62;
    return QColor::fromRgbF(float(text.redF() * t + window.redF() * (1 - t)),
                            float(text.greenF() * t + window.greenF() * (1 - t)),
                            float(text.blueF() * t + window.blueF() * (1 - t)));
}

}  // namespace qm::ThemeTints
