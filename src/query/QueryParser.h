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
// most six groups or negations nest. The limit comes from what SQLite can
// read back: every level of the text, and the top level, can add an OR and
// an AND level to the tree, and each such pair nests the compiled condition
// about three parentheses deeper. With the heaviest filters (the copy
// condition under a negated value group) the count statement of eight such
// pairs already ends in SQLite's "parser stack overflow" (3.40, measured),
// while the seven this limit allows still compile. Text nested deeper is
// flattened with a warning, so no query fails in SQLite's parser.
constexpr int nestingLimit = 5;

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
