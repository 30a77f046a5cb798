#include "ImportService.h"

#include "CatalogDates.h"
#include "CatalogStore.h"
#include "Device.h"
#include "ImportError.h"
#include "ImportReader.h"
#include "RegistryStore.h"
#include "VolumeRecord.h"
#include "WriteTransaction.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSet>

#include <exception>
#include <memory>
#include <vector>

namespace qm {

namespace {

// One device of the file that will be created, with its records made (but
// not inserted) on the main thread so the catalog rows can name them.
struct NewDevice {
    int index = 0; // in file order
    QPointer<Device> device;
    QList<QPointer<VolumeRecord>> volumes;
    QHash<QString, QString> volumeMap; // file volume id -> new volume id
    QString firstVolume;               // where an item naming no known volume goes
    QString deviceID;
    CatalogStore::DeviceTotals totals;
};

struct Job {
    QString path;
    QSet<QString> knownKeys;
    QList<ImportedDevice> devices;
    std::vector<NewDevice> created;
    QHash<int, size_t> byIndex;
    int64_t items = 0;
    std::exception_ptr error;
    std::function<bool()> stop; // asked off the main thread too

    ~Job()
    {
        // Records never handed to the registry are ours to free.
        for (NewDevice& n : created) {
            for (QPointer<VolumeRecord>& v : n.volumes)
                if (v && !v->store())
                    v->deleteLater();
            if (n.device && !n.device->store())
                n.device->deleteLater();
        }
    }
};

bool isKnown(const ImportedDevice& d, const QSet<QString>& known)
{
    for (const QString& k : d.identityKeys)
        if (known.contains(k))
            return true;
    return false;
}

void makeRecords(Job& job)
{
    for (int i = 0; i < job.devices.size(); ++i) {
        const ImportedDevice& d = job.devices[i];
        if (isKnown(d, job.knownKeys))
            continue;
        NewDevice n;
        n.index = i;
        auto* device = new Device(d.label, DeviceKinds::fromRaw(d.kind).value_or(DeviceKind::other));
        device->setKindRaw(d.kind);
        device->setVendor(d.vendor);
        device->setModel(d.model);
        device->setSerial(d.serial);
        device->setFilesystem(d.filesystem);
        device->setNotes(d.notes);
        device->setLocation(d.location);
        device->setServerShare(d.serverShare);
        device->setDiscID(d.discID);
        device->setCaseNumber(d.caseNumber);
        device->setCapacity(d.capacity);
        device->setUsedSpace(d.usedSpace);
        device->setTags(d.tags);
        device->setIdentityKeys(d.identityKeys);
        n.device = device;
        n.deviceID = device->idText();
        auto addVolume = [&](const QString& name) {
            auto* v = new VolumeRecord(name);
            v->setDevice(device);
            n.volumes.append(v);
            return v;
        };
        for (const ImportedVolume& iv : d.volumes) {
            VolumeRecord* v = addVolume(iv.name);
            v->setVolumeUUID(iv.volumeUUID);
            v->setFsType(iv.fsType);
            v->setCapacity(iv.capacity);
            v->setFree(iv.free);
            v->setIdentityKeys(iv.identityKeys);
            if (iv.fileID) {
                n.volumeMap.insert(*iv.fileID, v->idText());
                if (n.firstVolume.isEmpty())
                    n.firstVolume = v->idText();
            }
        }
        if (n.volumeMap.isEmpty()) {
            VolumeRecord* v = addVolume(d.label);
            n.volumeMap.insert(QString(), v->idText());
            n.firstVolume = v->idText();
        }
        job.byIndex.insert(i, job.created.size());
        job.created.push_back(std::move(n));
    }
}

ItemRecord recordFor(const ImportedItem& it, const NewDevice& n)
{
    ItemRecord r;
    r.deviceID = n.deviceID;
    r.volumeID = n.volumeMap.value(it.volumeID, n.firstVolume);
    r.path = it.path;
    const qsizetype slash = it.path.lastIndexOf(QLatin1Char('/'));
    r.parent = slash < 0 ? QString() : it.path.left(slash);
    r.name = it.name;
    r.ext = it.ext;
    r.isDir = it.isDir;
    r.size = it.size;
    r.created = it.created;
    r.modified = it.modified;
    r.kind = it.kind;
    r.uti = it.uti;
    r.hash = it.hash;
    r.inArchive = it.inArchive;
    r.snapCount = it.snapCount;
    r.snapFirst = it.snapFirst;
    r.snapLast = it.snapLast;
    r.attrsJSON = it.attrsJSON;
    r.metaText = it.metaText;
    // The same numbers a scan derives from the same groups, so that taken:,
    // duration:, width: and pages: find imported items as scanned ones.
    r.numeric = it.numeric;
    return r;
}

// The second pass, on the writer queue: every item of every new device in
// one transaction, each device under one new scan number.
int64_t writeAll(Job& job, CatalogStore& store, SQLiteConnection& c)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double t = CatalogDates::toSeconds(now);
    int64_t written = 0;
    QList<int64_t> staleThumbs;
    QHash<int, int64_t> scanNos;
    inWriteTransaction(c, [&] {
        for (const NewDevice& n : job.created) {
            c.run(QStringLiteral("INSERT INTO scans(device_id,started) VALUES(?,?)"), {n.deviceID, t});
            scanNos.insert(n.index, c.lastInsertRowId());
        }
        ImportReader::readItems(
            job.path, job.devices, [&](int d) { return job.byIndex.contains(d); },
            [&](int d, const ImportedItem& it) {
                const NewDevice& n = job.created[job.byIndex.value(d)];
                const ItemRecord r = recordFor(it, n);
                CatalogStore::insertItem(r, c, scanNos.value(d), now, store.thumbnails(), staleThumbs);
                if (it.deleted)
                    c.run(QStringLiteral("UPDATE items SET deleted=1,removed_at=? "
                                         "WHERE device_id=? AND volume_id=? AND path=?"),
                          {t, r.deviceID, r.volumeID, r.path});
            },
            job.stop);
        // An export may list one path twice; the catalog keeps one row per
        // path, and the count said is the count stored.
        for (const NewDevice& n : job.created)
            written += c.scalarInt(QStringLiteral("SELECT count(*) FROM items WHERE device_id=?"), {n.deviceID});
        // The last moment a stop rolls everything back. Past the commit the
        // import goes on to the registry, so that rows never stand without
        // their device.
        if (job.stop && job.stop())
            throw ImportError::cancelled();
    });
    // New devices have no previews of their own, and replacing rows needs a
    // known device: nothing can be stale here.
    return written;
}

} // namespace

QFuture<ImportService::Result> ImportService::importJSON(const QString& path, RegistryStore& registry,
                                                         CatalogStore& store, std::function<void()> onChanged,
                                                         std::function<bool()> stop)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->stop = std::move(stop);
    for (const Device* d : registry.fetch<Device>())
        for (const QString& k : d->identityKeys())
            job->knownKeys.insert(k);
    CatalogStore* catalog = &store;
    QPointer<RegistryStore> reg = &registry;

    return QtFuture::makeReadyFuture()
        .then(QtFuture::Launch::Async, [job] { job->devices = ImportReader::readDevices(job->path, job->stop); })
        .then(&registry, [job] {
            if (job->stop && job->stop())
                throw ImportError::cancelled();
            makeRecords(*job);
        })
        .then(QtFuture::Launch::Async,
              [job, catalog] {
                  try {
                      if (!job->created.empty()) {
                          job->items = catalog->writer().sync(
                              [&](SQLiteConnection& c) { return writeAll(*job, *catalog, c); });
                          // The application's search answers from its own
                          // copy of the rows, which must hear of these.
                          catalog->announceInsertedRows();
                      }
                      for (NewDevice& n : job->created)
                          n.totals = catalog->stats(n.deviceID);
                  } catch (...) {
                      job->error = std::current_exception();
                  }
              })
        .then(&registry, [job, catalog, reg, onChanged] {
            if (job->error)
                std::rethrow_exception(job->error);
            if (job->created.empty()) {
                if (onChanged)
                    onChanged();
                return Result{0, 0};
            }
            for (NewDevice& n : job->created) {
                n.device->setItemCount(n.totals.count);
                n.device->setTotalBytes(n.totals.bytes);
                reg->insert(n.device);
                for (const QPointer<VolumeRecord>& v : n.volumes)
                    reg->insert(v);
            }
            if (!reg->save()) {
                const QString why = reg->lastSaveError();
                for (NewDevice& n : job->created)
                    reg->remove(n.device);
                for (NewDevice& n : job->created) {
                    try {
                        catalog->deleteDevice(n.deviceID);
                    } catch (...) {
                    }
                }
                throw ImportError(ImportError::Kind::notSaved,
                                  QStringLiteral("The imported devices could not be saved, so nothing was imported: %1")
                                      .arg(why));
            }
            if (onChanged)
                onChanged();
            return Result{int64_t(job->created.size()), job->items};
        });
}

QString ImportService::finishedMessage(const Result& result)
{
    return QStringLiteral("Imported %1 device(s) and %2 items. Devices that already exist were skipped.")
        .arg(result.devicesCreated)
        .arg(QLocale().toString(qlonglong(result.itemsWritten)));
}

} // namespace qm
