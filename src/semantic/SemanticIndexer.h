#pragma once
// Embeds, batch by batch, every file of one device that has no marker for
// the backend yet, appends the vectors to the device's vector file and marks
// the items done. It stops on request, when the catalog volume runs low on
// space, or when all vector files together would pass the size cap, and
// reports progress after every batch. What is done lives only in the marker
// rows and the vector files, so a new run continues where the last stopped.
//
// Blocking, on the caller's worker thread (never a catalog queue): it waits
// for the browse and writer queues and calls the backend directly.
#include "EmbeddingBackend.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace qm {

class CatalogStore;
class Defaults;

namespace SemanticIndexer {

inline constexpr int kBatch = 200;

struct Progress {
    int64_t done = 0;  // items handled in this run
    int64_t total = 0; // eligible files minus marker rows when the run began
    bool operator==(const Progress&) const = default;
};

// The number of items handled: embedded and marked. Never fails: an error
// ends the run (a batch whose vectors cannot be stored ends it too, since the
// next fetch would give the same items) and is told to `problem`. A damaged
// vector file is told there too, thrown away with the device's markers and
// made again from the catalog in the same run. An item cut short by
// cancellation is neither marked nor stored, so it is embedded whole next
// time. With `passages`, items embedded earlier without their passages are
// embedded again with them. `defaults` gives the free space reserve of the
// catalog volume.
int64_t run(CatalogStore& store, const QString& device, const EmbeddingBackend& backend, int64_t capBytes,
            bool passages, const std::function<bool()>& isCancelled,
            const std::function<void(const Progress&)>& progress, const Defaults* defaults = nullptr,
            const std::function<void(const QString&)>& problem = {});

} // namespace SemanticIndexer

} // namespace qm
