/*
 * Measures and shortens one-line texts, counting glyphSlack in every width so that a text given
 * its wholeWidth() is returned uncut.
 */
#include "ElidedText.h"

#include <algorithm>

namespace qm::ElidedText {

QString fit(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode, int room)
{
    room -= glyphSlack;
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    return metrics.elidedText(text, mode, std::max(room, 0));
}

int wholeWidth(const QFontMetrics& metrics, const QString& text)
{
    return metrics.horizontalAdvance(text) + glyphSlack;
}

int leastWidth(const QFontMetrics& metrics, const QString& text)
{
    // A text of three characters or fewer would be wider with "…" added, so its whole width is the
    // limit.
    return std::min(metrics.horizontalAdvance(text.left(3) + QChar(0x2026)) + glyphSlack, wholeWidth(metrics, text));
}

} // namespace qm::ElidedText
