#pragma once
// Where the words of a query occur in the texts a result row shows. The
// patterns are made once per completed search and then shared by every
// highlighted text and by the match hints, so each row reuses the folded
// literals and the compiled expressions. Literal matches are found in the
// folded text but reported on the original one, always covering whole
// characters as the reader sees them, so a highlight never splits an accent
// from its letter.
//
// Positions are UTF-16 offsets into the QString searched, start inclusive,
// end exclusive.
#include "SearchQuery.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace qm::SearchHighlighter {

struct Pattern {
    // Folded (case and diacritics) unless the query matches case.
    QStringList literals;
    // Set for a term searched as a regular expression; `literals` is then
    // empty. Immutable once made, so patterns can be shared between threads.
    std::shared_ptr<const icu::RegexPattern> regex;
    QString regexText;

    bool operator==(const Pattern& other) const
    {
        return literals == other.literals && bool(regex) == bool(other.regex) &&
               (!regex || regexText == other.regexText);
    }
};

struct Range {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const Range&) const = default;
};

// Only this many UTF-16 units of a text are searched with an expression.
inline constexpr int regexSearchLimit = 4096;

QList<Pattern> patterns(const SearchQuery& query);

// Sorted by start; overlapping and touching ranges merged. An expression
// that runs too long on a text (a pattern that backtracks without end)
// stops there and keeps what it found, so no text can freeze the interface.
QList<Range> ranges(const QString& text, const QList<Pattern>& patterns, bool matchCase);

} // namespace qm::SearchHighlighter
