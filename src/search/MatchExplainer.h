#pragma once
// The short reasons why one result matched: where its words were found and
// which filters it met, for the "Matched: ..." line under a result.
#include "CalendarSettings.h"
#include "CatalogRow.h"
#include "SearchHighlighter.h"
#include "SearchQuery.h"

#include <QStringList>

#include <optional>

namespace qm::MatchExplainer {

// Each hint once, in a fixed order. `patterns` are those of the query,
// computed here when absent; `deviceLabel` is given when the caller knows it.
QStringList hints(const CatalogRow& row, const SearchQuery& query, const std::optional<QString>& deviceLabel,
                  const CalendarSettings& calendar,
                  const std::optional<QList<SearchHighlighter::Pattern>>& patterns = std::nullopt);

} // namespace qm::MatchExplainer
