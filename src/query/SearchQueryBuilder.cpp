// The statement of one search: compiled query, filter bar, removed items,
// the caller's extra condition, the full-text join and the ordering.
#include "SearchQueryBuilder.h"

#include "CatalogRow.h"
#include "Compiler.h"

#include <QCollator>
#include <QLocale>

#include <unicode/uchar.h>

#include <algorithm>
#include <set>

namespace qm::SearchQueryBuilder {

namespace {

const QString kDepth = QStringLiteral("(length(i.path) - length(replace(i.path,'/','')))");
const QString kBm25 = QStringLiteral("bm25(items_fts, 10.0, 2.0, 1.0, 1.0, 2.0, 3.0)");

void addIn(const QString& column, const std::set<QString>& values, QStringList& conditions,
           QList<SQLValue>& params)
{
    if (values.empty())
        return;
    conditions << column + QStringLiteral(" IN (") + placeholders(qsizetype(values.size())) + QLatin1Char(')');
    for (const QString& v : values) // a std::set: ascending
        params << v;
}

// The plain text of the first positive term that can rank names: no regular
// expression, meaning term or metadata field, no live wildcard unless quoted.
std::optional<QString> rankingTerm(const SearchQuery& query)
{
    if (!query.root)
        return std::nullopt;
    for (const TextTerm& t : query.root->positiveTerms()) {
        if (t.regex || t.semantic || t.metaField)
            continue;
        if (!t.quoted && (t.text.contains(QLatin1Char('*')) || t.text.contains(QLatin1Char('?'))))
            continue;
        const QString plain = t.plain();
        if (!plain.isEmpty())
            return plain;
    }
    return std::nullopt;
}

void relevanceOrder(const SearchQuery& query, bool usesFTS, BuiltQuery& out)
{
    const std::optional<QString> term = rankingTerm(query);
    if (term)
        out.orderParams = {*term, Compiler::likeEscape(*term) + QLatin1Char('%')};
    if (usesFTS && term) {
        out.order = kBm25
            + QStringLiteral(" - (CASE WHEN i.name = ? COLLATE NOCASE THEN 8.0 WHEN i.name LIKE ? ESCAPE '\\' "
                             "THEN 2.5 ELSE 0.0 END) + 0.04 * ")
            + kDepth + QStringLiteral(", i.id");
    } else if (usesFTS) {
        out.order = kBm25 + QStringLiteral(" + 0.04 * ") + kDepth + QStringLiteral(", i.id");
    } else if (term) {
        out.order = QStringLiteral("(CASE WHEN i.name = ? COLLATE NOCASE THEN 0 WHEN i.name LIKE ? ESCAPE '\\' "
                                   "THEN 1 ELSE 2 END), i.name COLLATE NOCASE ASC, i.id");
    } else {
        out.order = QStringLiteral("i.name COLLATE NOCASE ASC, i.id");
    }
}

void deviceOrder(const SearchContext& context, const QString& dir, BuiltQuery& out)
{
    if (context.devices.isEmpty()) {
        out.order = QStringLiteral("i.id");
        return;
    }
    QList<DeviceSearchInfo> devices = context.devices;
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(devices.begin(), devices.end(), [&](const DeviceSearchInfo& a, const DeviceSearchInfo& b) {
        return collator.compare(a.label, b.label) < 0;
    });
    QString order = QStringLiteral("CASE i.device_id");
    for (qsizetype k = 0; k < devices.size(); ++k) {
        order += QStringLiteral(" WHEN ? THEN ") + QString::number(k);
        out.orderParams << devices[k].id;
    }
    order += QStringLiteral(" ELSE ") + QString::number(devices.size()) + QStringLiteral(" END");
    out.order = order + QLatin1Char(' ') + dir + QStringLiteral(", i.name COLLATE NOCASE, i.id");
}

void onlineOrder(const SearchContext& context, const QString& dir, BuiltQuery& out)
{
    if (context.onlineIDs.empty()) {
        out.order = QStringLiteral("i.id");
        return;
    }
    for (const QString& id : context.onlineIDs)
        out.orderParams << id;
    out.order = QStringLiteral("CASE WHEN i.device_id IN (") + placeholders(qsizetype(context.onlineIDs.size()))
        + QStringLiteral(") THEN 0 ELSE 1 END ") + dir + QStringLiteral(", i.name COLLATE NOCASE, i.id");
}

} // namespace

BuiltQuery build(const SearchQuery& query, const SearchFilters& filters, const SearchContext& context,
                 ResultSort sort, bool ascending, const CompileEnvironment& env,
                 const std::optional<QString>& extraWhere, const QList<SQLValue>& extraParams)
{
    QStringList conditions;
    QList<SQLValue> params;
    std::optional<QString> ftsExpression;

    const Compiler compiler(query.options, context, env);
    if (query.root) {
        const Frag frag = compiler.compile(*query.root);
        if (frag.fts && !frag.neg) {
            ftsExpression = *frag.fts;
        } else if (frag.fts && frag.neg) {
            ftsExpression = QStringLiteral("(") + *frag.fts + QStringLiteral(") NOT (") + *frag.neg + QLatin1Char(')');
        } else if (frag.neg) {
            conditions << QStringLiteral("i.id NOT IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)");
            params << *frag.neg;
        }
        for (const Frag::Part& p : frag.parts) {
            conditions << p.sql;
            params << p.params;
        }
    }

    std::set<QString> kinds;
    for (ItemKind k : filters.kinds)
        kinds.insert(ItemKinds::toRaw(k));
    addIn(QStringLiteral("i.kind"), kinds, conditions, params);
    if (filters.minSize) {
        conditions << QStringLiteral("i.is_dir=0 AND i.size >= ?");
        params << SQLValue(static_cast<long long>(*filters.minSize));
    }
    if (filters.maxSize) {
        conditions << QStringLiteral("i.is_dir=0 AND i.size <= ?");
        params << SQLValue(static_cast<long long>(*filters.maxSize));
    }
    if (filters.dateFrom) {
        conditions << QStringLiteral("i.modified >= ?");
        params << *filters.dateFrom;
    }
    if (filters.dateTo) {
        conditions << QStringLiteral("i.modified < ?");
        params << *filters.dateTo;
    }
    addIn(QStringLiteral("i.device_id"), filters.deviceIDs, conditions, params);
    if (!filters.excludedDeviceIDs.empty()) {
        conditions << QStringLiteral("i.device_id NOT IN (")
                + placeholders(qsizetype(filters.excludedDeviceIDs.size())) + QLatin1Char(')');
        for (const QString& id : filters.excludedDeviceIDs)
            params << id;
    }
    if (filters.availability != Availability::all) {
        const Frag::Part p = compiler.onlinePredicate(filters.availability == Availability::onlineOnly);
        conditions << p.sql;
        params << p.params;
    }
    // A query that names the removed flag in any form decides for itself.
    if (!filters.includeRemoved && !query.mentionsRemoved())
        conditions << QStringLiteral("i.deleted=0");
    if (extraWhere && !extraWhere->isEmpty()) {
        conditions << *extraWhere;
        params << extraParams;
    }

    BuiltQuery out;
    if (ftsExpression) {
        // First, and a CROSS JOIN, so the full-text index drives the
        // statement whatever else it holds: left to itself the planner may
        // walk an index of a filter (every item of a device, of a kind, of a
        // date range) and match each item's text one by one, which takes
        // minutes on a large catalog.
        conditions.prepend(QStringLiteral("items_fts MATCH ?"));
        params.prepend(*ftsExpression);
        out.from = QStringLiteral("items_fts CROSS JOIN items i ON i.id = items_fts.rowid");
        out.usesFTS = true;
    } else {
        out.from = QStringLiteral("items i");
    }
    out.whereSQL = conditions.isEmpty() ? QStringLiteral("1=1") : conditions.join(QStringLiteral(" AND "));
    out.params = params;

    const QString dir = ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    switch (sort) {
    case ResultSort::relevance: relevanceOrder(query, out.usesFTS, out); break;
    case ResultSort::name: out.order = QStringLiteral("i.name COLLATE NOCASE ") + dir + QStringLiteral(", i.id"); break;
    case ResultSort::kind:
        out.order = QStringLiteral("i.kind ") + dir + QStringLiteral(", i.name COLLATE NOCASE, i.id");
        break;
    case ResultSort::size: out.order = QStringLiteral("i.size ") + dir + QStringLiteral(", i.id"); break;
    case ResultSort::modified: out.order = QStringLiteral("i.modified ") + dir + QStringLiteral(", i.id"); break;
    case ResultSort::device: deviceOrder(context, dir, out); break;
    case ResultSort::path: out.order = QStringLiteral("i.path COLLATE NOCASE ") + dir + QStringLiteral(", i.id"); break;
    case ResultSort::online: onlineOrder(context, dir, out); break;
    case ResultSort::added: out.order = QStringLiteral("i.first_seen ") + dir + QStringLiteral(", i.id"); break;
    }
    out.fallbackTerms = fallbackTerms(query);
    return out;
}

QStringList fuzzyTokens(const SearchQuery& query)
{
    QStringList out;
    if (!query.root)
        return out;
    for (const TextTerm& t : query.root->positiveTerms()) {
        if (!isFuzzy(t, query.options))
            continue;
        for (const QString& token : ftsTokens(t.plain())) {
            if (token.toUcs4().size() <= 3)
                continue;
            const QString lower = token.toLower();
            if (!out.contains(lower))
                out << lower;
        }
    }
    return out;
}

QStringList fallbackTerms(const SearchQuery& query)
{
    QStringList out;
    if (!query.isPlainWords())
        return out;
    for (const TextTerm& t : query.root->positiveTerms())
        out << t.plain();
    return out;
}

Frag::Part folderScope(const QString& deviceID, const QString& path)
{
    if (path.isEmpty())
        return {QStringLiteral("i.device_id = ?"), {deviceID}};
    // Byte order of the stored text: everything that starts with "path/"
    // sorts after "path/" and before "path0", "0" being the character after
    // "/".
    return {QStringLiteral("i.device_id = ? AND (i.path = ? OR (i.path > ? AND i.path < ?))"),
            {deviceID, path, path + QLatin1Char('/'), path + QLatin1Char('0')}};
}

} // namespace qm::SearchQueryBuilder

namespace qm {

BuiltQuery::Page BuiltQuery::pageSQL(int64_t limit, int64_t offset) const
{
    Page page;
    page.sql = QStringLiteral("SELECT ") + CatalogRow::selectColumns + QStringLiteral(" FROM ") + from
        + QStringLiteral(" WHERE ") + whereSQL + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ")
        + QString::number(limit) + QStringLiteral(" OFFSET ") + QString::number(offset);
    page.params = params + orderParams;
    return page;
}

} // namespace qm
