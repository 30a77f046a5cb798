#pragma once
// Turns a parsed query, the filter bar, the search context, an ordering and
// the compile environment into one statement over the catalog: BuiltQuery.
// Stateless and pure; it never fails and never touches the database, so a
// query without words or filters still yields a valid statement and a
// filter that selects nothing yields a false condition.
//
// How search execution uses it:
//   1. fuzzyTokens(query) gives the words typo tolerance should expand; put
//      what it finds into CompileEnvironment::fuzzy (keys lower-cased), and
//      the ids meaning search found into CompileEnvironment::semanticIDs
//      (leave it absent when meaning search did not run).
//   2. build(...) once per search or match count; a folder scope goes in as
//      `extraWhere` from folderScope().
//   3. Count with "SELECT count(*) FROM (SELECT 1 FROM " + from + " WHERE " +
//      whereSQL + " LIMIT 100001)" bound to `params`; read pages with
//      pageSQL(limit, offset). Every ordering ends with i.id, so pages are
//      stable.
//   4. fallbackTerms are the words of the substring fallback (empty unless
//      the query is plain words).
#include "CompileEnvironment.h"
#include "Frag.h"
#include "ResultSort.h"
#include "SQLValue.h"
#include "SearchContext.h"
#include "SearchFilters.h"
#include "SearchOptions.h"
#include "SearchPlan.h"
#include "SearchQuery.h"
#include "TextTerm.h"
#include "TextTokens.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

struct BuiltQuery {
    // The search itself; every text below is rendered from it (of()).
    SearchPlan plan;
    // "items i", or "items_fts CROSS JOIN items i ON i.id = items_fts.rowid"
    // when words are matched in the full-text table (the match always
    // drives).
    QString from;
    // The conditions joined with " AND "; "1=1" when there is none.
    QString whereSQL;
    // The values of the "?" of whereSQL, in text order.
    QList<SQLValue> params;
    // ORDER BY expressions without the keywords; always ends with i.id.
    QString order;
    QList<SQLValue> orderParams;
    // True exactly when `from` holds the join and the first condition is
    // "items_fts MATCH ?".
    bool usesFTS = false;
    QStringList fallbackTerms;

    bool operator==(const BuiltQuery&) const = default;

    // The statement of `plan` (fallbackTerms left empty).
    static BuiltQuery of(SearchPlan plan);

    struct Page {
        QString sql;
        // The where values, then the order values.
        QList<SQLValue> params;
        bool operator==(const Page&) const = default;
    };
    // The full SELECT of the 25 CatalogRow columns; limit and offset are
    // written into the text.
    Page pageSQL(int64_t limit, int64_t offset) const;
};

namespace SearchQueryBuilder {

// `extraWhere` must be fixed SQL safe to join with AND (any OR inside in
// parentheses), with its values in `extraParams`; never user text. An empty
// text counts as none.
BuiltQuery build(const SearchQuery& query, const SearchFilters& filters, const SearchContext& context,
                 ResultSort sort, bool ascending, const CompileEnvironment& env,
                 const std::optional<QString>& extraWhere = std::nullopt, const QList<SQLValue>& extraParams = {});

// The lower-cased words of more than three characters that typo tolerance
// should expand, each once, in query order.
QStringList fuzzyTokens(const SearchQuery& query);

// The words of the substring fallback; empty unless the query is plain words.
QStringList fallbackTerms(const SearchQuery& query);

// The rows of one folder of one device: the folder itself and everything
// below it. Case-sensitive like the file systems it comes from ("Photos"
// never takes in its sibling "photos"), and a range on the stored path, so
// it can use the location index. An empty path scopes the whole device.
Frag::Part folderScope(const QString& deviceID, const QString& path);

} // namespace SearchQueryBuilder

} // namespace qm
