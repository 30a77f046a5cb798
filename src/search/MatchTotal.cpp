/*
 * Words a match count for display in the default locale's digit grouping.
 */
#include "MatchTotal.h"

#include "CatalogSearch.h"

#include <QLocale>

namespace qm::MatchTotal {

// Were they to differ, a cut-off count could read as exact.
static_assert(cap == CatalogSearch::countCap, "the capped count is the one the search counts to");

QString text(int64_t total)
{
    const QLocale locale;
    if (isCapped(total))
        return QStringLiteral("more than ") + locale.toString(qlonglong(cap - 1));
    return locale.toString(qlonglong(total));
}

} // namespace qm::MatchTotal
