#pragma once
// The rules of the results pane that need no widget: what it searches for,
// when it is idle, its status line, which header controls it shows, the
// sort defaults, the export format, the add-all question, the texts of the
// table's cells, the sections of the grouped list, the grid's geometry, the
// path bar's crumbs and the recent-search buttons. The widgets render what
// these return; the tests of substance are written against them.
#include "CatalogRow.h"
#include "AppStateTypes.h"
#include "DisplayPrefs.h"
#include "ResultSort.h"
#include "ResultsModel.h"
#include "SearchFilters.h"
#include "SearchFolderScope.h"
#include "SearchOptions.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QFont;

namespace qm {

class AppState;

// What the content router asks a results pane to list; fixed for its life.
struct ResultsPaneSpec {
    ResultsScope scope = ResultsScope::search;
    std::optional<QString> presetQuery; // nothing: the toolbar's search text
    QString title;
    std::optional<QUuid> savedSearchID;
    bool presetOnlineOnly = false;

    // The plain all-items view, the only one that follows the search field
    // and records searches.
    bool isAllItems() const { return scope == ResultsScope::search && !presetQuery; }
};

// Everything whose change starts a new search.
struct RunKey {
    QString text;
    SearchFilters filters;
    SearchOptions options;
    std::optional<SearchFolderScope> folder;
    qint64 revision = 0;
    QSet<QUuid> online;
    bool operator==(const RunKey&) const = default;
};

namespace ResultsRules {

QString trimBlanks(const QString& text); // spaces and tabs only

QString effectiveText(const ResultsPaneSpec& spec, const QString& searchText);
SearchFilters effectiveFilters(const ResultsPaneSpec& spec, const SearchFilters& filters);
RunKey runKey(const ResultsPaneSpec& spec, const AppState& app);
bool isIdle(const ResultsPaneSpec& spec, const QString& searchText, const SearchFilters& filters,
            const std::optional<SearchFolderScope>& folder);

struct SummaryInput {
    bool idle = false;
    ResultsScope scope = ResultsScope::search;
    qint64 total = 0;
    qint64 rowCount = 0;
    bool loading = false;
    double elapsed = 0; // seconds
    bool fallback = false;
};
QString summary(const SummaryInput& in);

// Which optional controls the header row shows.
struct HeaderControls {
    bool refineSortGroup = false; // "Refine", "Sort", "Group"
    bool saveSearch = false;
    bool searchTools = false; // options menu, "Advanced", syntax help
};
HeaderControls headerControls(const ResultsPaneSpec& spec, bool idle, const QString& searchText);

struct SortChoice {
    QString label;
    ResultSort sort;
};
// The "Sort By" picker in menu order.
const QList<SortChoice>& sortChoices();
// The direction a newly chosen ordering starts with.
bool defaultAscending(ResultSort sort);

// JSON only for an extension that is "json" once lower-cased.
bool exportsJson(const QString& path);

struct AddAllPlan {
    int count = 0;  // what the question offers: the total, at most 5000
    bool ask = false;
};
inline constexpr int addAllCap = 5000;
AddAllPlan addAllPlan(qint64 total);
QString addAllQuestion(int count);

// The table's seven columns.
enum class Column { name, kind, size, modified, device, path, availability };
inline constexpr int columnCount = 7;
struct ColumnInfo {
    QString id;
    QString title;
    RowSortKey key;
    int minWidth;
    int idealWidth;
};
const ColumnInfo& columnInfo(Column column);
// Widths for columns of the given minimum and ideal widths that share
// `available`: the ideal ones when they fit; else each gives up a like share
// of what it has above its minimum, so together they fill `available`;
// their minimums when even those do not fit.
QList<int> fitWidths(const QList<std::pair<int, int>>& minAndIdeal, int available);
// The widths in a stored column layout that the user gave, by column id.
// A record of user widths holds no other. An older record kept the width of
// every shown column; as the table gave each its ideal width and only the
// user changed one, a width other than the column's ideal one is the user's.
QHash<QString, int> userWidths(const ColumnLayout& layout);
std::optional<Column> columnForKey(RowSortKey key);
// The table's sort order for the default sort: empty for relevance.
QList<RowSortDescriptor> defaultSortOrder(DefaultSort sort, bool ascending);

// A grid cell's name in at most two lines of `width`, the second cut with
// an ellipsis. Lines break between words, and within a file name's words
// after "_", "-" or ".", before a word is cut anywhere.
QStringList gridNameLines(const QString& name, const QFont& font, int width);

QString sizeText(const CatalogRow& row);
// "in archive", "removed", "N snapshots", in that order, as they apply.
QStringList badges(const CatalogRow& row);
// "Matched: ..." without the "name" reason; nothing when none is left.
std::optional<QString> matchHint(const QStringList& reasons);
QString deviceLabel(const QMap<QString, DeviceBrief>& briefs, const QString& deviceID, const QString& fallback);
bool isOnline(const QSet<QUuid>& online, const QString& deviceID);

// One section of the grouped list.
struct Group {
    QString title;
    QList<CatalogRow> rows;
    QString header() const { return title + QStringLiteral(" (") + QString::number(rows.size()) + QLatin1Char(')'); }
};
// One pass over the visible rows, then the titles ordered: newest month
// first with "No date" last when grouping by date, else as file managers
// order names.
QList<Group> groups(const QList<CatalogRow>& rows, GroupBy by, const std::function<QString(const CatalogRow&)>& titleOf);

// The grid: cells `side` wide at least and 1.25 × side at most, 12 apart,
// 12 of inset on every side.
inline constexpr int gridSpacing = 12;
double gridColumnMin(double side);
double gridColumnMax(double side);
// The width of one column in a viewport of this width.
double gridColumnWidth(double viewportWidth, double side);
int gridColumns(double viewportWidth, double side);

// The grid cell's tile and symbol sizes for a cell side.
struct CellGeometry {
    double tileWidth;
    double tileHeight;
    double symbolPoints;
};
CellGeometry cellGeometry(double side);
QString cellAccessibleText(const CatalogRow& row, bool online, const QString& deviceLabel);

bool showsLoadMore(qint64 loadedRows, qint64 total);

// The pieces of the path, empty ones left out.
QStringList pathComponents(const QString& path);
// The recent-search buttons: the first twelve.
QStringList recentButtons(const QStringList& history);

} // namespace ResultsRules
} // namespace qm
