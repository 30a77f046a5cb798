#pragma once
// Blanks and tabs off both ends, line breaks kept: the trimming applied to
// what the user typed where a line break typed into it must stay.
#include <QString>

namespace qm {

inline QString trimBlanks(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.mid(from, to - from);
}

} // namespace qm
