#pragma once
// Brings a catalog export back in as new devices. A device the registry
// already knows by any shared identity key is skipped whole; the file's
// identifiers only tie items to their new volumes.
//
// An import lands whole or not at all. The file is read twice off the main
// thread (ImportReader): the first pass refuses a bad file before anything
// changes; the second converts items straight into one "BEGIN IMMEDIATE"
// transaction on the catalog's writer queue that holds every item of every
// device with their scan rows (scans wait meanwhile). Only after that commit
// are the devices and volumes put into the registry, with their counts, and
// saved once; if that save fails the new catalog rows are deleted again and
// the error is raised, so a failed import leaves nothing behind and can
// simply be run again. Items the file marks deleted stay removed rows.
//
// Must be started on the registry's (main) thread; the registry steps run
// there, everything else elsewhere. `onChanged` runs on the main thread
// after a successful import (the application refreshes what shows the
// catalog).
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>

namespace qm {

class CatalogStore;
class RegistryStore;

namespace ImportService {

struct Result {
    int64_t devicesCreated = 0;
    int64_t itemsWritten = 0;
    bool operator==(const Result&) const = default;
};

// Fails with ImportError, SQLiteError or the registry's save error as
// ImportError. `stop`, asked from any thread while the file is read and the
// items written, cancels the import (ImportError::cancelled, nothing kept)
// until the catalog's transaction commits; after that the import finishes.
QFuture<Result> importJSON(const QString& path, RegistryStore& registry, CatalogStore& store,
                           std::function<void()> onChanged = {}, std::function<bool()> stop = {});

// "Imported {n} device(s) and {m} items. Devices that already exist were
// skipped.", with m in the locale's digit grouping.
QString finishedMessage(const Result& result);

} // namespace ImportService

} // namespace qm
