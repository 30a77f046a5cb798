/*
 * Fills the registry and the catalog with made-up devices for demos, and removes them again.
 * Generation has three stages: device and volume records are made and saved on the calling thread,
 * a worker writes the item rows for them, and a continuation in the registry's context puts the
 * resulting totals and a finished scan record on the devices. The stages are tied together by
 * position: the index in specs also selects the dates, tags, random seed, generated items and
 * totals. The isSample flag is what later finds the devices, both to stop a second generation and
 * to remove them.
 */
#include "SampleData.h"

#include "CatalogStore.h"
#include "Device.h"
#include "RegistryStore.h"
#include "SampleItems.h"
#include "ScanRecord.h"
#include "ScanStatus.h"
#include "VolumeRecord.h"

#include <QDateTime>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <array>

namespace qm::SampleData {

namespace {

// Texts are UTF-8 literals; an empty one means the device has no such detail.
struct Spec {
    const char* label;
    DeviceKind kind;
    const char* location;
    const char* caseNumber;
    int64_t capacity;
    const char* fs;
    const char* vendor;
    const char* model;
    const char* share;
};

// The root of a sample scan is where such a volume would be mounted here.
const std::array<Spec, 6> specs = {{
    {"Sample - Photo Archive 2019", DeviceKind::externalHDD, "Shelf B, box 3", "", 2000000000000LL, "apfs", "WD",
     "My Passport", ""},
    {"Sample - Music Backup", DeviceKind::externalSSD, "Desk drawer", "", 1000000000000LL, "exfat", "Samsung", "T7",
     ""},
    {"Sample - MacBook Time Machine", DeviceKind::timeMachine, "Closet shelf", "", 4000000000000LL, "apfs",
     "Seagate", "Backup Plus", ""},
    {"Sample - Wedding DVD", DeviceKind::opticalDVD, "Media cabinet", "14", 4700000000LL, "udf", "", "DVD-R", ""},
    {"Sample - NAS Media", DeviceKind::networkSMB, "Basement rack", "", 8000000000000LL, "smbfs", "Synology",
     "DS920+", "smb://nas.local/media"},
    {"Sample - Work Docs USB", DeviceKind::usbStick, "Backpack, front pocket", "", 64000000000LL, "exfat",
     "SanDisk", "Ultra", ""},
}};
// These arrays run parallel to specs and are indexed without a bounds check, so a seventh device
// needs a seventh entry in each. Entry 3, for instance, was last seen 400 days ago and connected
// once.
const std::array<int, 6> daysSinceSeen = {3, 40, 220, 400, 1, 12};
const std::array<int, 6> daysSinceScanned = {3, 40, 220, 400, 1, 12};
const std::array<int, 6> connectCounts = {5, 2, 1, 1, 30, 9};

constexpr int batchSize = 2000;

// Keyed by position in specs, so reordering the specs moves the tags to other devices.
QStringList tagsFor(int index)
{
    if (index == 0)
        return {QStringLiteral("photos"), QStringLiteral("archive")};
    if (index == 3)
        return {QStringLiteral("family")};
    return {};
}

// Only the id texts cross to the worker, which therefore touches no registry objects.
struct Work {
    QString deviceID;
    QString volumeID;
};

using Totals = QList<CatalogStore::DeviceTotals>;

// On the worker: one device's records at a time.
Totals writeRows(CatalogStore& store, const QList<Work>& work)
{
    Totals totals;
    for (int index = 0; index < work.size(); ++index) {
        const Work& w = work[index];
        Builder builder{w.deviceID, w.volumeID, {}, {}};
        // The seed depends on the index alone (1234 for the first device, 1239 for the sixth), so
        // the generator starts from the same state on each run.
        SplitMix64 rng(uint64_t(index) + 1234);
        fill(builder, index, rng);
        // Stays 0 when no number can be had; the rows are then written under 0.
        int64_t scanNo = 0;
        try {
            scanNo = store.newScanNo(w.deviceID);
        } catch (const std::exception&) {
        }
        // The last batch may be short: 4500 records go in as 2000, 2000 and 500, because mid()
        // stops at the end of the list.
        for (qsizetype start = 0; start < builder.records.size(); start += batchSize) {
            try {
                store.writeBatch(builder.records.mid(start, batchSize), {}, {}, scanNo,
                                 QDateTime::currentDateTimeUtc());
            } catch (const std::exception&) {
                // Those records are lost; the rest still go in.
            }
        }
        // Index 2 is the timeMachine entry in specs. Its twelve snapshots go back in steps of 30
        // days, from now (k = 0, last argument 20000) to 330 days ago (k = 11, 21100).
        if (index == 2) {
            const QDateTime now = QDateTime::currentDateTime();
            for (int k = 0; k < 12; ++k) {
                try {
                    store.recordSnapshot(w.deviceID, w.volumeID, QStringLiteral("Sample MacBook Pro"),
                                         QStringLiteral("snapshot-") + QString::number(k), now.addDays(-30 * k),
                                         20000 + 100 * k);
                } catch (const std::exception&) {
                }
            }
        }
        CatalogStore::DeviceTotals t;
        try {
            t = store.stats(w.deviceID);
        } catch (const std::exception&) {
        }
        // Appended even when stats() threw, since the continuation matches totals to devices by
        // position.
        totals.append(t);
    }
    return totals;
}

QList<Device*> sampleDevices(RegistryStore& registry)
{
    try {
        return registry.fetch<Device>([](const Device& d) { return d.isSample(); });
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QFuture<void> generate(RegistryStore& registry, CatalogStore& store)
{
    // One remaining sample device is enough to skip generation, so a partly removed set is not
    // topped up.
    if (!sampleDevices(registry).isEmpty())
        return QtFuture::makeReadyFuture();

    const QDateTime now = QDateTime::currentDateTime();
    // A device may be deleted while the worker runs; its entry then turns null but keeps its
    // place, so later totals still match.
    QList<QPointer<Device>> devices;
    QList<Work> work;
    for (int index = 0; index < int(specs.size()); ++index) {
        const Spec& spec = specs[index];
        auto* device = new Device(QString::fromUtf8(spec.label), spec.kind);
        device->setIsSample(true);
        device->setLocation(QString::fromUtf8(spec.location));
        device->setCaseNumber(QString::fromUtf8(spec.caseNumber));
        device->setCapacity(spec.capacity);
        device->setVendor(QString::fromUtf8(spec.vendor));
        device->setModel(QString::fromUtf8(spec.model));
        // Used space grows by 9 percent of capacity per index: 35% for the first device, 80% for
        // the sixth (51.2 of 64 GB, leaving 12.8 free). A ninth entry would reach 107% and make
        // the volume's free space negative.
        device->setUsedSpace((35 + 9 * index) * (spec.capacity / 100));
        device->setFilesystem(QString::fromUtf8(spec.fs));
        device->setServerShare(QString::fromUtf8(spec.share));
        device->setSerial(QStringLiteral("SAMPLE") + QString::number(1000 + index));
        // Device and volume share this key. While a sample is registered, ImportService skips an
        // imported device that carries the same key.
        const QStringList keys{QStringLiteral("uuid:SAMPLE-") + QString::number(index)};
        device->setIdentityKeys(keys);
        device->setLastSeen(now.addDays(-daysSinceSeen[index]));
        device->setLastScanned(now.addDays(-daysSinceScanned[index]));
        device->setConnectCount(connectCounts[index]);
        device->setTags(tagsFor(index));
        device->setNotes(QStringLiteral("Generated sample device for demos and testing."));

        auto* volume = new VolumeRecord(device->label());
        volume->setFsType(device->filesystem());
        volume->setCapacity(spec.capacity);
        volume->setFree(spec.capacity - device->usedSpace());
        volume->setVolumeUUID(QStringLiteral("SAMPLE-") + QString::number(index));
        volume->setIdentityKeys(keys);
        registry.insert(device);
        registry.insert(volume);
        volume->setDevice(device);
        devices.append(device);
        work.append({device->idText(), volume->idText()});
    }
    registry.save();

    // A plain pointer, so the store must outlive the worker.
    CatalogStore* catalog = &store;
    QPointer<RegistryStore> guard(&registry);
    return QtConcurrent::run([catalog, work] { return writeRows(*catalog, work); })
        .then(&registry, [guard, devices](const Totals& totals) {
            if (!guard)
                return;
            for (int index = 0; index < totals.size() && index < devices.size(); ++index) {
                Device* device = devices[index];
                if (!device)
                    continue;
                device->setItemCount(totals[index].count);
                device->setTotalBytes(totals[index].bytes);
                auto* scan = new ScanRecord(1, QStringLiteral("/media/") + device->label());
                scan->setDevice(device);
                // The scan starts at the date set in generate(), so the device and its scan record
                // agree, and ends two minutes later.
                const QDateTime started = device->lastScanned().value_or(QDateTime::currentDateTime());
                scan->setStartedAt(started);
                scan->setEndedAt(started.addSecs(120));
                scan->setFilesFound(totals[index].count);
                scan->setBytes(totals[index].bytes);
                scan->setStatusRaw(ScanStatuses::toRaw(ScanStatus::completed));
                scan->setNewCount(totals[index].count);
                guard->insert(scan);
            }
            guard->save();
        });
}

void removeAll(RegistryStore& registry, const std::function<void(Device*)>& removeDevice)
{
    // The loop walks a separate list of raw pointers, so removeDevice may take the given device
    // out of the registry but must not delete another sample still to come.
    for (Device* device : sampleDevices(registry))
        removeDevice(device);
}

} // namespace qm::SampleData
