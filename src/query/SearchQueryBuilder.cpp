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

// An empty set adds no condition, which is how an empty field of the filter bar comes to mean
// "any". The ascending order makes equal sets give equal conditions, so plans can be compared.
void addIn(ItemColumn column, const std::set<QString>& values, QList<SearchCondition>& conditions)
{
    if (values.empty())
        return;
    QStringList list;
    for (const QString& v : values) // a std::set: ascending
        list << v;
    conditions << Cond::InList{column, false, list};
}

// The plain text of the first positive term that can rank names: no regular
// expression, meaning term or metadata field, no live wildcard unless quoted.
std::optional<QString> rankingTerm(const SearchQuery& query)
{
    if (!query.root)
        return std::nullopt;
    // A term that cannot rank is skipped, not the end of the search: in "*.jpg beach" the first
    // word has a live wildcard, so beach becomes the ranking term.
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

// With a full-text match the order is relevance, with or without a ranking term. Without a match
// it is nameTiers, but only if a term exists to fill its placeholders; otherwise plain name order.
// `ascending` keeps its default of true.
SearchOrder relevanceOrder(const SearchQuery& query, bool fullText)
{
    SearchOrder out;
    out.rankTerm = rankingTerm(query);
    out.by = fullText ? SearchOrder::By::relevance : out.rankTerm ? SearchOrder::By::nameTiers : SearchOrder::By::name;
    return out;
}

// Sorts a copy of the devices by label, in the default locale's order and ignoring case. The sort
// is stable, so devices whose labels compare equal keep the context's order.
QStringList devicesByLabel(const SearchContext& context)
{
    QList<DeviceSearchInfo> devices = context.devices;
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(devices.begin(), devices.end(), [&](const DeviceSearchInfo& a, const DeviceSearchInfo& b) {
        return collator.compare(a.label, b.label) < 0;
    });
    QStringList out;
    for (const DeviceSearchInfo& d : devices)
        out << d.id;
    return out;
}

// Turns the requested sort into a SearchOrder. Labels and connection state are resolved to device
// ids here, since the rendered order only compares ids.
SearchOrder orderOf(const SearchQuery& query, bool fullText, const SearchContext& context, ResultSort sort,
                    bool ascending)
{
    using By = SearchOrder::By;
    // Relevance has no reverse, so the requested direction is dropped.
    if (sort == ResultSort::relevance)
        return relevanceOrder(query, fullText);
    SearchOrder out;
    out.ascending = ascending;
    switch (sort) {
    case ResultSort::relevance: break;
    case ResultSort::name: out.by = By::name; break;
    case ResultSort::kind: out.by = By::kind; break;
    case ResultSort::size: out.by = By::size; break;
    case ResultSort::modified: out.by = By::modified; break;
    case ResultSort::device:
        out.by = By::device;
        out.devices = devicesByLabel(context);
        break;
    case ResultSort::path: out.by = By::path; break;
    case ResultSort::online:
        out.by = By::online;
        for (const QString& id : context.onlineIDs)
            out.devices << id;
        break;
    case ResultSort::added: out.by = By::added; break;
    }
    return out;
}

// The query's own full-text match and conditions.
void addQuery(const SearchQuery& query, const Compiler& compiler, SearchPlan& plan)
{
    if (!query.root)
        return;
    // The fragment may carry a positive match, a negated one, and ordinary conditions. Both
    // matches together become a single "but not" match. A negated match alone cannot drive the
    // statement, because NOT in full-text syntax needs a left side; it becomes a NOT IN condition,
    // and plan.match stays absent.
    const Frag frag = compiler.compile(*query.root);
    if (frag.fts && !frag.neg) {
        plan.match = *frag.fts;
    } else if (frag.fts && frag.neg) {
        plan.match = FullTextMatch::butNot(*frag.fts, *frag.neg);
    } else if (frag.neg) {
        plan.conditions << Cond::Other{QStringLiteral("i.id NOT IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)"),
                                       {frag.neg->text()}, true};
    }
    // Added in every case above, since these conditions stand beside the full-text match.
    for (const Frag::Part& p : frag.parts)
        plan.conditions << p.typed();
}

// The filter bar's conditions.
void addFilters(const SearchFilters& filters, const Compiler& compiler, QList<SearchCondition>& conditions)
{
    using Op = Cond::Compare::Op;
    // Going through a set of raw values sorts the kinds by their text, not by enumerator.
    std::set<QString> kinds;
    for (ItemKind k : filters.kinds)
        kinds.insert(ItemKinds::toRaw(k));
    addIn(ItemColumn::kind, kinds, conditions);
    // Both bounds are inclusive, and each brings its own folder condition so that it holds when
    // set alone. With both set the folder condition appears twice, which changes nothing under
    // AND.
    if (filters.minSize)
        conditions << Cond::Folder{false}
                   << Cond::Compare{ItemColumn::size, Op::greaterEqual, static_cast<long long>(*filters.minSize)};
    if (filters.maxSize)
        conditions << Cond::Folder{false}
                   << Cond::Compare{ItemColumn::size, Op::lessEqual, static_cast<long long>(*filters.maxSize)};
    // Together the date bounds form a half-open range: from 100 to 200 takes 100 and 199.5 but not
    // 200, so adjoining ranges never share an item.
    if (filters.dateFrom)
        conditions << Cond::Compare{ItemColumn::modified, Op::greaterEqual, *filters.dateFrom};
    if (filters.dateTo)
        conditions << Cond::Compare{ItemColumn::modified, Op::less, *filters.dateTo};
    addIn(ItemColumn::device, filters.deviceIDs, conditions);
    // The flag `true` negates the list. Because it is ANDed with the list above, a device that is
    // both chosen and excluded is left out.
    if (!filters.excludedDeviceIDs.empty()) {
        QStringList excluded;
        for (const QString& id : filters.excludedDeviceIDs)
            excluded << id;
        conditions << Cond::InList{ItemColumn::device, true, excluded};
    }
    if (filters.availability != Availability::all)
        conditions << compiler.onlinePredicate(filters.availability == Availability::onlineOnly).typed();
}

} // namespace

// Fills the plan, then renders it. The query must be added before the ordering is chosen, because
// whether it produced a match decides between relevance and the name orders. The conditions keep
// the order in which they are added here.
BuiltQuery build(const SearchQuery& query, const SearchFilters& filters, const SearchContext& context,
                 ResultSort sort, bool ascending, const CompileEnvironment& env,
                 const std::optional<QString>& extraWhere, const QList<SQLValue>& extraParams)
{
    SearchPlan plan;
    const Compiler compiler(query.options, context, env);
    addQuery(query, compiler, plan);
    addFilters(filters, compiler, plan.conditions);
    // A query that names the removed flag in any form decides for itself.
    if (!filters.includeRemoved && !query.mentionsRemoved())
        plan.conditions << Cond::Removed{false};
    if (extraWhere && !extraWhere->isEmpty())
        plan.conditions << Cond::Other{*extraWhere, extraParams, false};
    plan.order = orderOf(query, plan.match.has_value(), context, sort, ascending);

    // BuiltQuery::of knows only the plan, so the fallback words, which come from the query, are
    // filled in afterwards.
    BuiltQuery out = BuiltQuery::of(plan);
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
            // Counts code points, not UTF-16 units, so a character outside the basic plane counts
            // once. "cat" is skipped, "cats" is kept.
            if (token.toUcs4().size() <= 3)
                continue;
            const QString lower = token.toLower();
            // Compared after lower-casing, so "Beach beach" gives one entry; a list rather than a
            // set keeps the query's order.
            if (!out.contains(lower))
                out << lower;
        }
    }
    return out;
}

QStringList fallbackTerms(const SearchQuery& query)
{
    QStringList out;
    // This also covers a query without a root, so the root can be used below without another
    // check.
    if (!query.isPlainWords())
        return out;
    for (const TextTerm& t : query.root->positiveTerms())
        out << t.plain();
    return out;
}

Frag::Part folderScope(const QString& deviceID, const QString& path)
{
    return Frag::Part::of(Cond::FolderScope{deviceID, path});
}

} // namespace qm::SearchQueryBuilder

namespace qm {

// Renders the plan's texts and gathers their values alongside. The values of the ordering stay in
// a list of their own, so that a count, which has no ORDER BY, can bind `params` alone.
BuiltQuery BuiltQuery::of(SearchPlan plan)
{
    BuiltQuery out;
    QStringList conditions;
    if (plan.match) {
        // First, and a CROSS JOIN, so the full-text index drives the
        // statement whatever else it holds: left to itself the planner may
        // walk an index of a filter (every item of a device, of a kind, of a
        // date range) and match each item's text one by one, which takes
        // minutes on a large catalog.
        conditions << QStringLiteral("items_fts MATCH ?");
        // The match's "?" comes first in the text, so its value must go in before any condition is
        // rendered.
        out.params << plan.match->text();
        out.from = QStringLiteral("items_fts CROSS JOIN items i ON i.id = items_fts.rowid");
        out.usesFTS = true;
    } else {
        out.from = QStringLiteral("items i");
    }
    // Rendering appends a condition's values to the same list, so the loop's order keeps text and
    // values in step.
    for (const SearchCondition& c : plan.conditions)
        conditions << renderCondition(c, out.params);
    out.whereSQL = conditions.isEmpty() ? QStringLiteral("1=1") : conditions.join(QStringLiteral(" AND "));
    out.order = plan.order.text(out.orderParams);
    // Moved last, because everything above still reads the plan.
    out.plan = std::move(plan);
    return out;
}

// The order values follow the where values because ORDER BY comes after WHERE in the text. Limit
// and offset are written as plain integers and so need no values.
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
