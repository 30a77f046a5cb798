/*
 * Converts token kinds to and from raw text through one name table.
 */
#include "QueryToken.h"

namespace qm {

namespace {
// Same order as Kind, whose values index it: "filter" at 2 is Kind::filter.
const char* const kKindNames[] = {"word", "phrase", "filter", "textOperator", "keyword", "paren", "regex"};
}

QString QueryToken::kindToRaw(Kind k)
{
    return QLatin1String(kKindNames[int(k)]);
}

std::optional<QueryToken::Kind> QueryToken::kindFromRaw(const QString& raw)
{
    for (int i = 0; i < int(std::size(kKindNames)); ++i)
        if (raw == QLatin1String(kKindNames[i]))
            return Kind(i);
    return std::nullopt;
}

} // namespace qm
