#pragma once
// The one way query text becomes a SearchQuery. Parsing never fails: any text
// gives a query, and whatever had to be repaired (unbalanced parentheses,
// nesting too deep, unreadable filter values, invalid regular expressions)
// becomes a diagnostic while the search still runs. Pure: it reads only its
// arguments and may run on any thread.
#include "CalendarSettings.h"
#include "QueryNode.h"
#include "SearchOptions.h"
#include "SearchQuery.h"

#include <QString>

#include <optional>

namespace qm::QueryParser {

// Text is read up to this many user-perceived characters.
constexpr int inputLimit = 4000;

// A "(" or NOT met at a depth greater than this is not descended into, so at
// most 48 groups or negations nest; text nested deeper is flattened with a
// warning. The compiler writes the deepest group of every AND and OR first
// and no "(" it does not need, so even the deepest tree this lets through
// stays within SQLite's parser stacks.
constexpr int nestingLimit = 47;

// A query keeps at most this many distinct text terms; terms past them are
// dropped with a warning. Every term adds a full-text phrase, a LIKE of the
// substring fallback and work for typo tolerance and highlighting, so a
// pasted paragraph would otherwise take minutes and, past a few hundred
// words, compile to a statement SQLite refuses. A term said again counts
// once, since repeating it asks nothing new.
constexpr int termLimit = 64;

// `now` (seconds since 1970) and `calendar` are what relative dates such as
// "yesterday" and "last 3 days" are read against.
SearchQuery parse(const QString& text, const SearchOptions& options, double now, const CalendarSettings& calendar);

// Drops empty branches, splices AND into AND and OR into OR, keeps one of
// equal children of an AND or OR, and cancels double negation.
std::optional<QueryNode> simplify(const std::optional<QueryNode>& node);

} // namespace qm::QueryParser
