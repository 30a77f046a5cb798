#pragma once
// Everything one search needs, copied by value from the main thread to the
// thread that runs it, so later changes of the interface's state never reach
// a running search.
#include "CalendarSettings.h"
#include "ResultSort.h"
#include "SQLValue.h"
#include "SearchContext.h"
#include "SearchFilters.h"
#include "SearchOptions.h"

#include <QList>
#include <QString>

#include <optional>

namespace qm {

struct SearchRequest {
    // Already rewritten by the plain-English rules when the caller wants them.
    QString text;
    SearchOptions options;
    SearchFilters filters;
    ResultSort sort = ResultSort::relevance;
    bool ascending = true;
    SearchContext context;
    // Caller SQL over the alias `i`, ANDed to the query; never user text,
    // which goes into `extraParams`.
    std::optional<QString> extraWhere;
    QList<SQLValue> extraParams;
    CalendarSettings calendar;
    // Seconds since 1970: the instant relative dates are read against.
    double now = 0;

    bool operator==(const SearchRequest&) const = default;
};

} // namespace qm
