#pragma once
// A font a step larger or smaller than another, whether that one is sized
// in points or in pixels (the tests pin a pixel size), and optionally of
// another weight: the text styles of these views are steps from the body font.
#include <QFont>

#include <cmath>
#include <optional>

namespace qm {

inline QFont scaledFont(QFont font, double factor, std::optional<QFont::Weight> weight = std::nullopt)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    if (weight)
        font.setWeight(*weight);
    return font;
}

} // namespace qm
