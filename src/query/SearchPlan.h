#pragma once
// One search as typed values: the full-text match that drives it, the
// conditions every item must meet, and the order of its rows. The query
// builder makes it and renders the statement's text from it (BuiltQuery);
// the search accelerator reads it to decide whether memory can answer.
// Limit and offset are the page's own (BuiltQuery::pageSQL and
// SearchAccelerator::page take them).
#include "FullTextMatch.h"
#include "SQLValue.h"
#include "SearchCondition.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

struct SearchOrder {
    enum class By {
        // bm25 with the depth's share, less the name bonus of `rankTerm`
        // when there is one (full-text statements only).
        relevance,
        // Names equal to `rankTerm`, then starting with it, then the rest,
        // each by name (relevance without a full-text match).
        nameTiers,
        name, kind, size, modified, path, added,
        // The order of `devices` (a device order: labels sorted; online:
        // the online ones first); by id alone when there are none.
        device, online,
    };
    By by = By::name;
    bool ascending = true;
    std::optional<QString> rankTerm;
    QStringList devices;

    // ORDER BY expressions without the keywords (always ending with i.id),
    // and their values.
    QString text(QList<SQLValue>& params) const;

    bool operator==(const SearchOrder&) const = default;
};

struct SearchPlan {
    // The full-text match the statement is driven by ("items_fts MATCH ?"
    // first, the full-text table joined before the items).
    std::optional<FullTextMatch> match;
    // Every condition over the items row, in statement order; flat (a part
    // of several conditions stands as each of them).
    QList<SearchCondition> conditions;
    SearchOrder order;

    bool operator==(const SearchPlan&) const = default;
};

} // namespace qm
