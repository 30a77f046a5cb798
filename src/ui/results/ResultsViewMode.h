#pragma once
// How a results pane presents its rows: the table (or grouped list), the
// icon grid, or the gallery of larger cells. Stored under "resultsViewMode";
// any other stored text reads as the table.
#include <QList>
#include <QString>

#include <optional>

namespace qm {

enum class ResultsViewMode { table, grid, gallery };

namespace ResultsViewModes {

inline constexpr const char* defaultsKey = "resultsViewMode";

QString toRaw(ResultsViewMode mode);
// Exactly the three raw values, letter case included.
std::optional<ResultsViewMode> fromRaw(const QString& raw);
QList<ResultsViewMode> allCases();
// The header's segment: "List", "Icons", "Gallery", and its symbol.
QString label(ResultsViewMode mode);
QString symbol(ResultsViewMode mode);
// The grid cell side for an icon-size cell side: 1.0 for the grid, 1.7 for
// the gallery (and the table, which has no cells).
double cellSide(ResultsViewMode mode, int gridCell);

} // namespace ResultsViewModes
} // namespace qm
