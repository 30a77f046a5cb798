/*
 * Maps each results view mode to its stored text, its header label and symbol, and its cell size,
 * with toRaw the single place that spells the stored text.
 */
#include "ResultsViewMode.h"

namespace qm::ResultsViewModes {

QString toRaw(ResultsViewMode mode)
{
    switch (mode) {
    case ResultsViewMode::table: return QStringLiteral("table");
    case ResultsViewMode::grid: return QStringLiteral("grid");
    case ResultsViewMode::gallery: return QStringLiteral("gallery");
    }
    return QStringLiteral("table");
}

std::optional<ResultsViewMode> fromRaw(const QString& raw)
{
    // Reads back through toRaw, so a mode left out of allCases could be stored but would come back
    // as nullopt.
    for (ResultsViewMode m : allCases())
        if (toRaw(m) == raw)
            return m;
    return std::nullopt;
}

QList<ResultsViewMode> allCases()
{
    return {ResultsViewMode::table, ResultsViewMode::grid, ResultsViewMode::gallery};
}

QString label(ResultsViewMode mode)
{
    switch (mode) {
    case ResultsViewMode::table: return QStringLiteral("List");
    case ResultsViewMode::grid: return QStringLiteral("Icons");
    case ResultsViewMode::gallery: return QStringLiteral("Gallery");
    }
    return {};
}

QString symbol(ResultsViewMode mode)
{
    switch (mode) {
    case ResultsViewMode::table: return QStringLiteral("list.bullet");
    case ResultsViewMode::grid: return QStringLiteral("square.grid.2x2");
    case ResultsViewMode::gallery: return QStringLiteral("photo.on.rectangle");
    }
    return {};
}

double cellSide(ResultsViewMode mode, int gridCell)
{
    // An icon size of 100 gives 100 for the grid and 170 otherwise.
    return mode == ResultsViewMode::grid ? gridCell * 1.0 : gridCell * 1.7;
}

} // namespace qm::ResultsViewModes
