#pragma once
// Parsed queries read back as a rule tree, so the builder can show text the
// user edited as rules again. Conservative: a query with anything the rules
// cannot say faithfully (a negated range, a regular expression under a
// negation, a hash, a width-by-height filter, a list under a further
// negation ...) gives no tree at all, and the builder keeps the text alone.
// A few details are knowingly dropped: whether a word was quoted, the
// whole-word and smart modes, the date field of weekday and time-of-day
// filters, and the negation of a meaning term.
#include "AdvancedRule.h"
#include "SearchQuery.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qm::AdvancedQueryParser {

// Reads only the query's tree; the empty query gives an empty all group.
std::optional<AdvancedGroup> group(const SearchQuery& query);

// The values of a list written as "(a b)", "a,b" or a single value.
QStringList valueList(const QString& text);

} // namespace qm::AdvancedQueryParser
