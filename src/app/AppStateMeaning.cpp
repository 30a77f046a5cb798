// Which devices take part in meaning indexing, and when indexing and the
// numeric backfill run. The task itself is the controller's.
#include "AppState.h"

#include "CatalogSearch.h"
#include "Defaults.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "EmbeddingBackends.h"
#include "SemanticIndexingController.h"

namespace qm {

namespace {

constexpr int64_t semanticStartDelayMs = 4000;

} // namespace

bool AppState::semanticEnabled(const Device& device) const
{
    const DeviceScanRules rules = DeviceScanRules::fromJson(device.rulesJSON());
    if (rules.semanticSearch)
        return *rules.semanticSearch;
    if (defaults_->boolean(QStringLiteral("semanticSearchDefault")) == true)
        return true;
    return effectiveOptions(device).profile == ScanProfile::deep;
}

void AppState::startBackgroundSearchMaintenance()
{
    CatalogSearch* search = search_.get();
    semanticIndexing_->startBackfill([search] { search->backfillNumericMetadata(); });
    // Every start asks again: one made while indexing runs gives one more pass.
    scheduler_->runAfter(semanticStartDelayMs, this, [this] { startSemanticIndexing(); });
}

void AppState::startSemanticIndexing()
{
    if (isTesting_)
        return;
    // Without a backend a request while a task runs asks for no rerun either.
    const EmbeddingBackends::BackendPtr backend = EmbeddingBackends::current();
    if (!backend)
        return;
    if (semanticIndexing_->hasTask()) {
        semanticIndexing_->start({}, backend);
        return;
    }
    QList<SemanticIndexingController::Entry> entries;
    for (const Device* d : devices())
        if (semanticEnabled(*d))
            entries.append({d->idText(), effectiveOptions(*d).profile == ScanProfile::deep});
    if (entries.isEmpty())
        return;
    semanticIndexing_->start(entries, backend);
}

void AppState::stopSemanticIndexing()
{
    semanticIndexing_->stop();
}

QFuture<void> AppState::clearSemanticIndex()
{
    return semanticIndexing_->clear();
}

} // namespace qm
