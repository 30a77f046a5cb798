/*
 * Turns typed text into a list of patterns; the two public functions share one loop and differ
 * only in what they trim.
 */
#include "ExcludePatternLines.h"

#include <functional>

namespace qm::ExcludePatternLines {

namespace {

// Trims the ends only: "  My Files \n \n*.bak" gives "My Files" and "*.bak". A blank line ends
// with from equal to to and is dropped.
QStringList lines(const QString& text, const std::function<bool(QChar)>& blank)
{
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && blank(piece[from]))
            ++from;
        while (to > from && blank(piece[to - 1]))
            --to;
        if (to > from)
            out.append(piece.mid(from, to - from));
    }
    return out;
}

} // namespace

QStringList trimmingSpacesAndTabs(const QString& text)
{
    return lines(text, [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

QStringList trimmingHorizontalSpace(const QString& text)
{
    return lines(text, [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; });
}

} // namespace qm::ExcludePatternLines
