#pragma once
// The rules that keep the wanted list, the connection watches and the smart
// folders' viewing times, stated once for the application core to call.
// Each writer saves once after its changes; a failed save is reported by
// the store's saveFailed signal.
#include "CatalogRow.h"

#include <QList>
#include <QUuid>

namespace qm {

class Device;
class RegistryStore;

namespace RegistryRules {

// Puts catalog rows on the wanted list: one open entry per row, except for a
// row whose item already has an open entry (compared with the entries that
// existed before this call, so two equal rows in one call make two entries).
// Paths and volume names that are canonically equivalent Unicode count as
// equal. A row whose device identifier is no UUID is skipped. Saves once,
// also when nothing was added. Returns the number of entries made.
int addToWanted(RegistryStore& store, const QList<CatalogRow>& rows);

// Whether an open entry has the row's device, volume and path.
bool isWanted(const RegistryStore& store, const CatalogRow& row);

// Watches the device's next connect, for one item (its volume, path and name
// taken from the row) or, without a row, for the whole device. Watching
// twice makes two watches.
void watchDevice(RegistryStore& store, const Device& device, const CatalogRow* item = nullptr);
bool isWatching(const RegistryStore& store, const Device& device);
// Deletes every watch of the device, then saves once.
void stopWatching(RegistryStore& store, const Device& device);

// The user opened the smart folder: its badge counts from now on.
void markSmartFolderViewed(RegistryStore& store, const QUuid& id);

// Removes a device from the registry: its wanted entries and watches first,
// then the device with its volumes and scans; one save.
void removeDevice(RegistryStore& store, Device* device);

} // namespace RegistryRules

} // namespace qm
