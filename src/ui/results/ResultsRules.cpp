/*
 * Works out what the results pane shows: effective query, status line, header controls, column and
 * grid sizes, groups and labels. Apart from constant tables built on first use, the functions keep
 * no state; runKey reads the AppState, the others work on their arguments. effectiveText and
 * effectiveFilters lay the pane's presets over the user's search, and runKey packs their outcome
 * with the other things a run depends on. columnInfo is the one table behind the column lookups.
 */
#include "ResultsRules.h"

#include "AppState.h"
#include "ByteCountFormat.h"

#include <QCollator>
#include <QFontMetrics>
#include <QTextLayout>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qm::ResultsRules {

// Strips spaces and tabs only, so line breaks at the ends stay, unlike with QString::trimmed. For
// all-blank text the first loop runs up to `to`, and the result is empty.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0, to = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString effectiveText(const ResultsPaneSpec& spec, const QString& searchText)
{
    // The preset is tested first, so it also wins in the recents scope; without one, recents
    // ignores whatever is typed in the search field.
    if (spec.presetQuery)
        return *spec.presetQuery;
    if (spec.scope == ResultsScope::recents)
        return {};
    return searchText;
}

SearchFilters effectiveFilters(const ResultsPaneSpec& spec, const SearchFilters& filters)
{
    // Works on a copy: the preset overrides the availability for this pane and leaves the user's
    // own filters as they were.
    SearchFilters f = filters;
    if (spec.presetOnlineOnly)
        f.availability = Availability::onlineOnly;
    return f;
}

RunKey runKey(const ResultsPaneSpec& spec, const AppState& app)
{
    RunKey k;
    k.text = effectiveText(spec, app.searchText());
    k.filters = effectiveFilters(spec, app.filters());
    k.options = app.searchOptions();
    // A preset query is not narrowed by the folder scope, so the key leaves the folder unset and
    // stays the same when that scope changes.
    if (!spec.presetQuery)
        k.folder = app.searchFolderScope();
    k.revision = app.catalogRevision();
    k.online = app.onlineDeviceIDs();
    return k;
}

bool isIdle(const ResultsPaneSpec& spec, const QString& searchText, const SearchFilters& filters,
            const std::optional<SearchFolderScope>& folder)
{
    // Recents and preset panes have something to list without any input, so they never count as
    // idle. Elsewhere blank text, no active filter and no folder must all hold; a folder scope
    // alone is enough to leave the idle state.
    if (spec.scope == ResultsScope::recents || spec.presetQuery)
        return false;
    if (!trimBlanks(searchText).isEmpty() || filters.isActive())
        return false;
    return !folder.has_value();
}

QString summary(const SummaryInput& in)
{
    if (in.idle)
        return QStringLiteral("Search the catalog");
    // A search still loading with nothing found yet must not claim "No results"; it falls through
    // and reads "0 items".
    if (in.total == 0 && !in.loading)
        return QStringLiteral("No results");
    const QLocale locale;
    QString timing;
    // A run under way has no timing yet; the one shown would be the last run's.
    if (in.scope != ResultsScope::recents && in.elapsed > 0 && !in.loading)
        timing = QStringLiteral(" in %1 ms").arg(std::max(in.elapsed * 1000, 1.0), 0, 'f', 0);
    const QString fallback = in.fallback ? QStringLiteral(" - includes partial-word matches") : QString();
    if (in.rowCount < in.total) {
        // The cap applies just while rows are still missing: 200 of 1500 gives both numbers, while
        // 200 of 250000 gives "100,000+". Once all rows are loaded, the exact total is shown.
        const QString total = in.total < 100000 ? locale.toString(in.total) : QStringLiteral("100,000+");
        return QStringLiteral("Showing ") + locale.toString(in.rowCount) + QStringLiteral(" of ") + total +
               QStringLiteral(" items") + timing + fallback;
    }
    return locale.toString(in.total) + QStringLiteral(" item") + (in.total == 1 ? QString() : QStringLiteral("s")) +
           timing + fallback;
}

HeaderControls headerControls(const ResultsPaneSpec& spec, bool idle, const QString& searchText)
{
    HeaderControls c;
    const bool recents = spec.scope == ResultsScope::recents;
    c.refineSortGroup = !recents && !idle;
    // Uses the trimmed text, so a query of blanks offers nothing to save; a preset pane has no
    // query of the user's own.
    c.saveSearch = !recents && !spec.presetQuery && !trimBlanks(searchText).isEmpty();
    c.searchTools = !recents;
    return c;
}

const QList<SortChoice>& sortChoices()
{
    static const QList<SortChoice> choices{
        {QStringLiteral("Relevance"), ResultSort::relevance}, {QStringLiteral("Name"), ResultSort::name},
        {QStringLiteral("Size"), ResultSort::size},           {QStringLiteral("Date Modified"), ResultSort::modified},
        {QStringLiteral("Date Added"), ResultSort::added},    {QStringLiteral("Device"), ResultSort::device},
        {QStringLiteral("Available First"), ResultSort::online},
    };
    return choices;
}

bool defaultAscending(ResultSort sort)
{
    switch (sort) {
    case ResultSort::relevance:
    case ResultSort::name:
    case ResultSort::device:
    case ResultSort::online: return true;
    // The remaining sorts, such as size and the dates, start descending: largest or newest first.
    default: return false;
    }
}

bool exportsJson(const QString& path)
{
    // The folder part is cut off before looking for the dot, so "/a.json/list" does not count as
    // JSON. Without a slash lastIndexOf gives -1 and mid(0) keeps the whole path. Case is ignored:
    // "List.JSON" counts.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString file = path.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && file.mid(dot + 1).toLower() == QLatin1String("json");
}

AddAllPlan addAllPlan(qint64 total)
{
    // The minimum is taken in 64 bits before narrowing, so a huge total cannot wrap around in the
    // int. The flag looks at the uncapped total and turns true from 101 on.
    return {int(std::min<qint64>(total, addAllCap)), total > 100};
}

QString addAllQuestion(int count)
{
    return QStringLiteral("Add ") + QLocale().toString(count) + QStringLiteral(" items to the Wanted list?");
}

// Breaks a name into at most two centred lines no wider than `width`, eliding the second when text
// is left over. The inserted zero-width spaces serve the line breaking only and are removed from
// the returned lines.
QStringList gridNameLines(const QString& name, const QFont& font, int width)
{
    // A zero-width space after each separator lets a line end there.
    QString breakable = name;
    for (const QChar separator : {QLatin1Char('_'), QLatin1Char('-'), QLatin1Char('.')})
        breakable.replace(separator, QString(separator) + QChar(0x200B));
    const QFontMetrics metrics(font);
    QTextLayout layout(breakable, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        QString piece = breakable.mid(line.textStart(), line.textLength());
        // Positions count in `breakable`, inserted spaces included, so the comparison must use its
        // size and not that of `name`. The elision gets the whole remainder, since a piece that
        // already fits would receive no ellipsis.
        if (i == 1 && line.textStart() + line.textLength() < breakable.size())
            piece = metrics.elidedText(breakable.mid(line.textStart()).remove(QChar(0x200B)), Qt::ElideRight, width);
        lines << piece.remove(QChar(0x200B)).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Shares `available` among columns given as (minimum, ideal) pairs; an ideal below its minimum
// counts as the minimum. If even the minimums do not fit, they are returned as they are and the
// sum exceeds `available`.
QList<int> fitWidths(const QList<std::pair<int, int>>& minAndIdeal, int available)
{
    int minimum = 0, ideal = 0;
    for (const auto& [lo, hi] : minAndIdeal) {
        minimum += lo;
        ideal += std::max(lo, hi);
    }
    QList<int> widths;
    // Equal sums mean no column can shrink; returning here also keeps `slack` below from being
    // zero when it is used as divisor.
    if (ideal <= available || ideal == minimum) {
        for (const auto& [lo, hi] : minAndIdeal)
            widths << std::max(lo, hi);
        return widths;
    }
    if (minimum >= available) {
        for (const auto& [lo, hi] : minAndIdeal)
            widths << lo;
        return widths;
    }
    // Each gives up its share of the excess, rounded down; what rounding
    // leaves over goes to the first columns, a point each.
    const qint64 excess = ideal - available, slack = ideal - minimum;
    int used = 0;
    for (const auto& [lo, hi] : minAndIdeal) {
        const int room = std::max(lo, hi) - lo;
        // The cut is rounded up, so the sum cannot exceed `available`, and since excess is below
        // slack no column drops under its minimum. With (180, 280) and (70, 100) in 340, excess is
        // 40 and slack 130: the cuts are 31 and 10, giving 249 and 90, and the spare point makes
        // the first 250.
        const int w = std::max(lo, hi) - int((room * excess + slack - 1) / slack);
        widths << w;
        used += w;
    }
    // One pass is enough: rounding costs each shrinkable column less than one point, so fewer
    // points are left than there are such columns.
    for (int i = 0; used < available && i < widths.size(); ++i) {
        const auto& [lo, hi] = minAndIdeal[i];
        if (widths[i] < std::max(lo, hi)) {
            ++widths[i];
            ++used;
        }
    }
    return widths;
}

// Picks the widths to treat as the user's own, by column id; missing, zero and negative widths are
// left out.
QHash<QString, int> userWidths(const ColumnLayout& layout)
{
    QHash<QString, int> widths;
    for (const ColumnLayout::Column& c : layout.columns) {
        if (!c.width || *c.width <= 0)
            continue;
        // Without the layout's userWidths mark, a stored width equal to the ideal is taken as
        // untouched: for an ideal of 280, 280 is dropped and 300 kept. An id not in the table has
        // no ideal and is dropped too; with the mark set, both are kept.
        if (!layout.userWidths) {
            int ideal = 0;
            for (int i = 0; i < columnCount; ++i)
                if (columnInfo(Column(i)).id == c.id)
                    ideal = columnInfo(Column(i)).idealWidth;
            if (!ideal || *c.width == ideal)
                continue;
        }
        widths.insert(c.id, *c.width);
    }
    return widths;
}

const ColumnInfo& columnInfo(Column column)
{
    // Entries are indexed by the Column value without a range check, so their order must match the
    // enum and their number columnCount.
    static const ColumnInfo infos[columnCount] = {
        {QStringLiteral("name"), QStringLiteral("Name"), RowSortKey::name, 180, 280},
        {QStringLiteral("kind"), QStringLiteral("Kind"), RowSortKey::kindName, 70, 100},
        {QStringLiteral("size"), QStringLiteral("Size"), RowSortKey::size, 60, 80},
        {QStringLiteral("modified"), QStringLiteral("Date Modified"), RowSortKey::modifiedDate, 90, 150},
        {QStringLiteral("device"), QStringLiteral("Device"), RowSortKey::deviceID, 100, 150},
        {QStringLiteral("path"), QStringLiteral("Path"), RowSortKey::path, 120, 240},
        {QStringLiteral("availability"), QStringLiteral("Availability"), RowSortKey::volumeID, 120, 260},
    };
    return infos[int(column)];
}

// Reverse lookup over the same table; a sort key that belongs to no column gives nullopt, which
// callers must handle.
std::optional<Column> columnForKey(RowSortKey key)
{
    for (int c = 0; c < columnCount; ++c)
        if (columnInfo(Column(c)).key == key)
            return Column(c);
    return std::nullopt;
}

QList<RowSortDescriptor> defaultSortOrder(DefaultSort sort, bool ascending)
{
    switch (sort) {
    // Relevance is not a column order, so it yields an empty list and `ascending` has no effect.
    case DefaultSort::relevance: return {};
    case DefaultSort::name: return {{RowSortKey::name, ascending}};
    case DefaultSort::kind: return {{RowSortKey::kindName, ascending}};
    case DefaultSort::size: return {{RowSortKey::size, ascending}};
    case DefaultSort::modified: return {{RowSortKey::modifiedDate, ascending}};
    }
    return {};
}

QString sizeText(const CatalogRow& row)
{
    return row.isDir ? QStringLiteral("-") : ByteCountFormat::format(row.size);
}

QStringList badges(const CatalogRow& row)
{
    QStringList out;
    if (row.inArchive)
        out << QStringLiteral("in archive");
    if (row.deleted)
        out << QStringLiteral("removed");
    // A single snapshot earns no badge; the count appears from two on.
    if (row.snapCount >= 2)
        out << QString::number(row.snapCount) + QStringLiteral(" snapshots");
    return out;
}

// A match on the name alone needs no explanation and gives nullopt. Reasons "name" and "path"
// together give "Matched: path".
std::optional<QString> matchHint(const QStringList& reasons)
{
    QStringList rest;
    for (const QString& r : reasons)
        if (r != QLatin1String("name"))
            rest << r;
    if (rest.isEmpty())
        return std::nullopt;
    return QStringLiteral("Matched: ") + rest.join(QStringLiteral(" - "));
}

QString deviceLabel(const QMap<QString, DeviceBrief>& briefs, const QString& deviceID, const QString& fallback)
{
    const auto it = briefs.constFind(deviceID);
    return it == briefs.constEnd() ? fallback : it->label;
}

bool isOnline(const QSet<QUuid>& online, const QString& deviceID)
{
    const QUuid id = QUuid::fromString(deviceID);
    // Text that is not a UUID parses to the null id, which counts as offline even if the set
    // happened to contain a null id.
    return !id.isNull() && online.contains(id);
}

// Collects rows under their titles in one pass, keeping the incoming row order inside each group,
// then orders the groups themselves.
QList<Group> groups(const QList<CatalogRow>& rows, GroupBy by, const std::function<QString(const CatalogRow&)>& titleOf)
{
    QList<Group> out;
    QHash<QString, qsizetype> index;
    for (const CatalogRow& row : rows) {
        const QString title = titleOf(row);
        auto it = index.constFind(title);
        if (it == index.constEnd()) {
            // The hash stores positions, not pointers, because appending may move the groups in
            // memory. The positions hold only until the sort below.
            it = index.insert(title, out.size());
            out.append(Group{title, {}});
        }
        out[*it].rows.append(row);
    }
    if (by == GroupBy::date) {
        auto latest = [](const Group& g) {
            std::optional<QDateTime> best;
            for (const CatalogRow& r : g.rows)
                if (r.modified && (!best || *r.modified > *best))
                    best = r.modified;
            return best;
        };
        std::stable_sort(out.begin(), out.end(), [&](const Group& a, const Group& b) {
            const auto la = latest(a), lb = latest(b);
            // Groups without any date go last. Two undated groups compare as equal, which keeps
            // the ordering consistent, and the stable sort leaves them in the order they were
            // first met.
            if (!la || !lb)
                return la.has_value() && !lb.has_value();
            return *la > *lb;
        });
    } else {
        QCollator collator;
        // Digits compare as numbers, so "Disk 2" comes before "Disk 10".
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(out.begin(), out.end(),
                         [&](const Group& a, const Group& b) { return collator.compare(a.title, b.title) < 0; });
    }
    return out;
}

double gridColumnMin(double side) { return side; }
double gridColumnMax(double side) { return side * 1.25; }

int gridColumns(double viewportWidth, double side)
{
    // One spacing is kept free at each edge. n cells need n sides and n - 1 gaps, hence the extra
    // gap added before dividing. With a spacing of 10, width 500 and side 100, that is 490 / 110,
    // so 4 columns; a very narrow viewport still gets one.
    const double inner = viewportWidth - 2 * gridSpacing;
    return std::max(1, int(std::floor((inner + gridSpacing) / (side + gridSpacing))));
}

double gridColumnWidth(double viewportWidth, double side)
{
    const int n = gridColumns(viewportWidth, side);
    const double inner = viewportWidth - 2 * gridSpacing;
    const double width = (inner - gridSpacing * (n - 1)) / n;
    // In the same example (480 - 30) / 4 gives 112.5, within 100 to 125. The clamp matters for a
    // single column: it stays at `side` in a viewport too narrow for it and stops at 1.25 sides in
    // a wide one.
    return std::clamp(width, gridColumnMin(side), gridColumnMax(side));
}

CellGeometry cellGeometry(double side)
{
    const double h = side * 0.64;
    // The third value follows the height, not the side: a side of 100 gives 78, 64 and 24.32.
    return {side * 0.78, h, h * 0.38};
}

QString cellAccessibleText(const CatalogRow& row, bool online, const QString& deviceLabel)
{
    return row.name + QStringLiteral(", ") + (online ? QStringLiteral("available now") : QStringLiteral("offline")) +
           QStringLiteral(", ") + deviceLabel;
}

bool showsLoadMore(qint64 loadedRows, qint64 total) { return loadedRows < total; }

QStringList pathComponents(const QString& path)
{
    // Leading, trailing and doubled slashes leave no empty pieces: "/a//b/" gives "a" and "b", and
    // "/" gives an empty list.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Takes the first 12 entries in the order given; a shorter history comes back whole.
QStringList recentButtons(const QStringList& history) { return history.mid(0, 12); }

} // namespace qm::ResultsRules
