/*
 * Builds a search either fresh, with a new id, or around a stored id.
 */
#include "SavedSearch.h"

namespace qm {

SavedSearch::SavedSearch(const QString& name, const QString& query)
    : RegistryRecord(QUuid::createUuid()), name_(name), query_(query), createdAt_(now())
{
    lastViewedAt_ = now();
}

SavedSearch::SavedSearch(const QUuid& id) : RegistryRecord(id) {}

} // namespace qm
