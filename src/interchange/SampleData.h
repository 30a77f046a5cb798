#pragma once
// The demo catalog: six offline devices flagged as samples, each with one
// volume, one finished scan record and several thousand generated rows
// (and dated snapshots for the backup device), so browsing, search and the
// insight screens have content with no drive present.
//
// Registry work runs on the main thread; the rows are generated and written
// on a worker, in batches of 2000 on the catalog's writer queue, so a scan
// running meanwhile interleaves between batches. Failures are absorbed
// where they happen: a demo must never stop the application.
#include <QFuture>

#include <functional>

namespace qm {

class CatalogStore;
class Device;
class RegistryStore;

namespace SampleData {

// Ends once the devices carry their counts and scan records. Does nothing
// while any sample device exists: a sample set is never topped up.
QFuture<void> generate(RegistryStore& registry, CatalogStore& store);

// Hands every sample device to `removeDevice` (which takes its registry
// records and, later, its catalog rows); does not wait for the rows.
void removeAll(RegistryStore& registry, const std::function<void(Device*)>& removeDevice);

} // namespace SampleData

} // namespace qm
