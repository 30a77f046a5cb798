#pragma once
// Meaning search as the application uses it: the lookup that search asks
// for the items closest in meaning to a text (the catalog's vector files
// through the current embedding backend), and indexing devices one after
// another. Search and meaning search know nothing of each other; they meet
// here.
#include "EmbeddingBackend.h"
#include "SemanticIndexer.h"
#include "SemanticLookup.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace qm {

class CatalogStore;

class MeaningLookup final : public SemanticLookup {
public:
    explicit MeaningLookup(CatalogStore& store) : store_(store) {}

    QList<SemanticHit> semanticTopK(const QString& text, const std::optional<std::set<QString>>& deviceIDs, int k,
                                    float minScore) override;

private:
    CatalogStore& store_;
};

namespace MeaningIndexing {

// The size cap of all vector files together unless the user sets one.
inline constexpr int64_t kDefaultCapMB = 500;
// Megabytes of 1,000,000 bytes, as disks are sold; never overflows.
int64_t capBytes(int64_t megabytes);

struct Target {
    QString deviceID;
    QString label;
};

// Runs the indexer over each device in turn with `backend`, until one is
// cancelled. `progress` hears every batch report with its device's label,
// `problem` every error with it. Gives the items handled in all.
int64_t indexDevices(CatalogStore& store, const QList<Target>& devices, const EmbeddingBackend& backend,
                     int64_t capBytes, bool passages, const std::function<bool()>& isCancelled,
                     const std::function<void(const Target&, const SemanticIndexer::Progress&)>& progress,
                     const std::function<void(const Target&, const QString&)>& problem = {});

} // namespace MeaningIndexing

} // namespace qm
