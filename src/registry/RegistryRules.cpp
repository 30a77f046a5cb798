/*
 * Turns changes to wanted entries, connection watches and smart folders into store operations
 * followed by one save, and answers whether an item is wanted or a device watched. Stored entries
 * and catalog rows meet in one key built by keyOf, so both sides are normalized alike.
 */
#include "RegistryRules.h"

#include "RecordTypes.h"
#include "RegistryStore.h"

#include <QHash>
#include <QSet>

namespace qm::RegistryRules {

namespace {

// The wanted key of an item: device, volume and path, the texts in their
// composed form so that a name typed on one system and read from another
// compares equal.
struct WantedKey {
    QUuid device;
    QString volume;
    QString path;
    bool operator==(const WantedKey&) const = default;
};

// Must cover the same fields as operator==, or equal keys could land in different buckets of the
// set.
size_t qHash(const WantedKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.device, k.volume, k.path);
}

// A path with é as U+00E9 and one with e plus U+0301 both give U+00E9 here. Letter case is kept,
// so "A" and "a" stay different items.
WantedKey keyOf(const QUuid& device, const QString& volume, const QString& path)
{
    return {device, volume.normalized(QString::NormalizationForm_C), path.normalized(QString::NormalizationForm_C)};
}

WantedKey keyOf(const WantedEntry& e)
{
    return keyOf(e.deviceID(), e.volumeID(), e.relativePath());
}

// Done entries are left out, so an item once done can be wanted again. The set is built anew on
// every call, which makes isWanted costly in a loop over many rows.
QSet<WantedKey> openKeys(const RegistryStore& store)
{
    QSet<WantedKey> keys;
    for (const WantedEntry* e : store.fetch<WantedEntry>())
        if (!e->done())
            keys.insert(keyOf(*e));
    return keys;
}

} // namespace

int addToWanted(RegistryStore& store, const QList<CatalogRow>& rows)
{
    const QSet<WantedKey> existing = openKeys(store);
    int made = 0;
    for (const CatalogRow& row : rows) {
        const auto device = RegistryRecord::parseUuid(row.deviceID);
        if (!device)
            continue;
        if (existing.contains(keyOf(*device, row.volumeID, row.path)))
            continue;
        store.insert(new WantedEntry(row.id, *device, row.volumeID, row.path, row.name, row.size, row.isDir));
        ++made;
    }
    store.save();
    return made;
}

bool isWanted(const RegistryStore& store, const CatalogRow& row)
{
    const auto device = RegistryRecord::parseUuid(row.deviceID);
    if (!device)
        return false;
    return openKeys(store).contains(keyOf(*device, row.volumeID, row.path));
}

void watchDevice(RegistryStore& store, const Device& device, const CatalogRow* item)
{
    store.insert(item ? new ConnectionWatch(device.id(), item->volumeID, item->path, item->name)
                      : new ConnectionWatch(device.id(), QString(), QString(), QString()));
    store.save();
}

bool isWatching(const RegistryStore& store, const Device& device)
{
    const QUuid id = device.id();
    return !store.fetch<ConnectionWatch>([&](const ConnectionWatch& w) { return w.deviceID() == id; }, {}, 1)
                .isEmpty();
}

void stopWatching(RegistryStore& store, const Device& device)
{
    const QUuid id = device.id();
    for (ConnectionWatch* w : store.fetch<ConnectionWatch>([&](const ConnectionWatch& w) { return w.deviceID() == id; }))
        store.remove(w);
    store.save();
}

void markSmartFolderViewed(RegistryStore& store, const QUuid& id)
{
    // An id without a smart folder changes nothing and saves nothing.
    if (SavedSearch* folder = store.find<SavedSearch>(id)) {
        folder->setLastViewedAt(RegistryRecord::now());
        store.save();
    }
}

void removeDevice(RegistryStore& store, Device* device)
{
    if (!device)
        return;
    const QUuid id = device->id();
    // Removing a device in the store takes its volumes and scans along, but not entries and
    // watches, which name it only by UUID; without these two loops they would outlive it.
    for (WantedEntry* e : store.fetch<WantedEntry>([&](const WantedEntry& e) { return e.deviceID() == id; }))
        store.remove(e);
    for (ConnectionWatch* w : store.fetch<ConnectionWatch>([&](const ConnectionWatch& w) { return w.deviceID() == id; }))
        store.remove(w);
    store.remove(device);
    // All deletions share one transaction: if it fails, the file keeps everything and the
    // deletions stay queued for the next save.
    store.save();
}

} // namespace qm::RegistryRules
