#pragma once
// How a text term becomes full-text words, and whether typo tolerance
// applies to it: facts the compiler needs of a single term, kept below the
// statement builder (which uses them too) so the compiler never reaches up
// into it.
#include "SearchOptions.h"
#include "TextTerm.h"

#include <QString>
#include <QStringList>

namespace qm::SearchQueryBuilder {

// The words of a full-text term: the text cut at every character that is not
// a letter, mark or number, empty pieces dropped. So a token never holds a
// quote, a blank or punctuation.
QStringList ftsTokens(const QString& text);

// Whether typo tolerance applies to a term under the query's options.
bool isFuzzy(const TextTerm& term, const SearchOptions& options);

} // namespace qm::SearchQueryBuilder
