/*
 * Turns stored placeholders back into typed characters and tests a term for live wildcards.
 */
#include "TextTerm.h"

namespace qm {

QString TextTerm::plain() const
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() == escapedStar)
            c = QLatin1Char('*');
        else if (c.unicode() == escapedQuestion)
            c = QLatin1Char('?');
    }
    return out;
}

bool TextTerm::hasWildcards() const
{
    if (quoted || regex)
        return false;
    // An escaped star is stored as U+E000, so it does not match here.
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

} // namespace qm
