/*
 * Joins search to the vector catalog by translating its hits, and runs the semantic indexer over a
 * list of devices.
 */
#include "MeaningSearch.h"

#include "CatalogStore.h"
#include "SemanticCatalog.h"

#include <limits>

namespace qm {

QList<SemanticHit> MeaningLookup::semanticTopK(const QString& text, const std::optional<std::set<QString>>& deviceIDs,
                                               int k, float minScore)
{
    QList<SemanticHit> hits;
    for (const MeaningHit& h : SemanticCatalog(store_).semanticTopK(text, deviceIDs, k, minScore))
        hits.append(SemanticHit{h.id, h.score, h.locator});
    return hits;
}

// 500 gives 500,000,000 bytes; zero or a negative number gives 0.
int64_t MeaningIndexing::capBytes(int64_t megabytes)
{
    constexpr int64_t unit = 1'000'000;
    if (megabytes <= 0)
        return 0;
    // Dividing the limit avoids overflowing in the test itself: 9,223,372,036,854 is the largest
    // count still multiplied, and anything above it gives the largest int64_t.
    if (megabytes > std::numeric_limits<int64_t>::max() / unit)
        return std::numeric_limits<int64_t>::max();
    return megabytes * unit;
}

int64_t MeaningIndexing::indexDevices(
    CatalogStore& store, const QList<Target>& devices, const EmbeddingBackend& backend, int64_t capBytes,
    bool passages, const std::function<bool()>& isCancelled,
    const std::function<void(const Target&, const SemanticIndexer::Progress&)>& progress,
    const std::function<void(const Target&, const QString&)>& problem)
{
    int64_t handled = 0;
    for (const Target& t : devices) {
        // A cancelled run still returns a count, so the loop has to ask for itself before it
        // starts the next device.
        if (isCancelled && isCancelled())
            break;
        // Each run gets the whole cap, not a share, because the cap covers all vector files
        // together. The wrappers add the device to each report and allow for empty callbacks.
        handled += SemanticIndexer::run(store, t.deviceID, backend, capBytes, passages, isCancelled,
                                        [&](const SemanticIndexer::Progress& p) {
                                            if (progress)
                                                progress(t, p);
                                        },
                                        nullptr, [&](const QString& text) {
                                            if (problem)
                                                problem(t, text);
                                        });
    }
    return handled;
}

} // namespace qm
