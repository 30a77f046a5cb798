#pragma once
// A removed device's meaning-search vector files, of every embedding
// backend, taken away with it. Kept, they would count toward the size cap
// for good and could stop the indexing of the other devices.
#include <QString>

namespace qm {

class CatalogStore;

// Deletes every vector file of the device and drops its open stores from
// the catalog's cache, under the catalog's vector lock (never call with the
// writer queue or a store's lock held). Returns the number of files deleted;
// a file that cannot be deleted is left and not counted.
int deleteDeviceVectorFiles(CatalogStore& store, const QString& deviceID);

} // namespace qm
