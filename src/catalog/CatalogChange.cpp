// The store's one change listener. It is copied out under the lock and
// called without it, so a listener that reads the catalog never holds up
// another writer's notification.
#include "CatalogStore.h"

namespace qm {

void CatalogStore::setChangeListener(ChangeListener listener)
{
    std::lock_guard lock(listenerLock_);
    listener_ = listener ? std::make_shared<const ChangeListener>(std::move(listener)) : nullptr;
}

bool CatalogStore::hasChangeListener() const
{
    std::lock_guard lock(listenerLock_);
    return listener_ != nullptr;
}

namespace {

thread_local CatalogChange* tGathered = nullptr;

} // namespace

void CatalogStore::gatherChanges(CatalogChange* into)
{
    tGathered = into;
}

void CatalogStore::notifyChange(const CatalogChange& change) const
{
    if (tGathered) {
        tGathered->items << change.items;
        tGathered->inserted = tGathered->inserted || change.inserted;
        tGathered->subtrees << change.subtrees;
        return;
    }
    std::shared_ptr<const ChangeListener> listener;
    {
        std::lock_guard lock(listenerLock_);
        listener = listener_;
    }
    // Even a write that changed no row the listener holds moved the stamp on.
    CatalogChange told = change;
    for (SearchStampStep& s : SearchStampSteps::take())
        told.steps.push_back(std::move(s));
    if (listener && (!told.isEmpty() || !told.steps.empty()))
        (*listener)(told);
}

void CatalogStore::announceInsertedRows() const
{
    notifyChange({{}, true, {}});
}

} // namespace qm
