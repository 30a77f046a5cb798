/*
 * Replaces the saved totals of devices with interrupted scans by counts from the catalog, then
 * saves the registry once.
 */
#include "InterruptedScanTotals.h"

#include "CatalogStore.h"
#include "Device.h"
#include "RegistryStore.h"

namespace qm {

void recountInterruptedDevices(RegistryStore& registry, CatalogStore& store)
{
    const QSet<QString>& ids = registry.devicesOfInterruptedScans();
    if (ids.isEmpty())
        return;
    bool changed = false;
    for (Device* device : registry.fetch<Device>([&](const Device& d) { return ids.contains(d.idText()); })) {
        try {
            // Both figures are read before either is set, so a throw here leaves the old pair
            // intact.
            const CatalogStore::DeviceTotals totals = store.stats(device->idText());
            device->setItemCount(totals.count);
            device->setTotalBytes(totals.bytes);
            changed = true;
        } catch (const std::exception&) {
        }
    }
    if (changed)
        registry.save();
}

} // namespace qm
