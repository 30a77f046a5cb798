/*
 * Starts each blocking store edit as a QtConcurrent task and hands back its future.
 */
#include "InspectorSource.h"

#include <QtConcurrent/QtConcurrentRun>

namespace qm {

QFuture<void> CatalogInspectorSource::addTag(int64_t id, const QString& tag)
{
    // The task captures the store's address and copies of the values instead of this, so it does
    // not use the source object later.
    CatalogStore* store = &store_;
    return QtConcurrent::run([store, id, tag] { store->addTag(id, tag); });
}

QFuture<void> CatalogInspectorSource::removeTag(int64_t id, const QString& tag)
{
    CatalogStore* store = &store_;
    return QtConcurrent::run([store, id, tag] { store->removeTag(id, tag); });
}

QFuture<void> CatalogInspectorSource::setNote(int64_t id, const QString& note)
{
    CatalogStore* store = &store_;
    return QtConcurrent::run([store, id, note] { store->setNote(id, note); });
}

} // namespace qm
