/*
 * Cuts a term's text into full-text words and decides from the term and the query options whether
 * typo tolerance applies.
 */
#include "TextTokens.h"

#include <unicode/uchar.h>

namespace qm::SearchQueryBuilder {

QStringList ftsTokens(const QString& text)
{
    QStringList tokens;
    QString current;
    const uint32_t wordChars = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    // Walks whole code points, so a letter stored as a surrogate pair is classified once.
    for (char32_t c : text.toUcs4()) {
        if (U_GET_GC_MASK(UChar32(c)) & wordChars) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            tokens << current;
            current.clear();
        }
    }
    // The last word has no separator after it: "a-b" adds "a" at the hyphen and "b" here.
    if (!current.isEmpty())
        tokens << current;
    return tokens;
}

bool isFuzzy(const TextTerm& term, const SearchOptions& options)
{
    if (!term.fuzzy && !options.fuzzy)
        return false;
    if (term.regex || options.regex)
        return false;
    if (!term.quoted && (term.text.contains(QLatin1Char('*')) || term.text.contains(QLatin1Char('?'))))
        return false;
    if (term.metaField || term.semantic)
        return false;
    // A mode or scope set on the term wins over the query's.
    const TextMatchMode mode = term.mode.value_or(options.mode);
    if (mode != TextMatchMode::smart && mode != TextMatchMode::wholeWord)
        return false;
    const SearchScope scope = term.scope.value_or(options.scope);
    return scope != SearchScope::notes && scope != SearchScope::content;
}

} // namespace qm::SearchQueryBuilder
