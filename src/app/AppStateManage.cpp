// Adding, removing and bringing in devices: a mounted volume added as a new
// device, a device removed with everything of it, the sample catalog, an
// import and a backup made at once. A removal takes the registry records at
// once and the catalog rows on a worker afterwards, so a scan writing a batch
// never holds up the window.
#include "AppState.h"

#include "CatalogStore.h"
#include "Desktop.h"
#include "Device.h"
#include "DeviceVectorFiles.h"
#include "RegistryRules.h"
#include "RegistryStore.h"
#include "VolumeRecord.h"
#include "WhileAlive.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

namespace qm {

std::pair<Device*, VolumeRecord*> AppState::addDevice(const DetectedVolume& v, const QString& label,
                                                      std::optional<DeviceKind> kind, const QString& location,
                                                      const QString& caseNumber, const QString& notes)
{
    auto* d = new Device(label.isEmpty() ? v.name : label, kind.value_or(v.kind));
    d->setVendor(v.vendor);
    d->setModel(v.model);
    d->setSerial(v.serial);
    d->setFilesystem(v.fsType);
    d->setCapacity(v.capacity);
    d->setUsedSpace(std::max<int64_t>(v.capacity - v.free, 0));
    // The "serial:" key among them lets later volumes of the device be claimed.
    d->setIdentityKeys(v.identityKeys());
    d->setServerShare(v.serverShare);
    d->setDiscID(v.discID.value_or(QString()));
    d->setLocation(location);
    d->setCaseNumber(caseNumber);
    d->setNotes(notes);
    d->setLastSeen(scheduler_->now());
    d->setConnectCount(1);
    d->setLastMountPath(v.mountPath);
    VolumeRecord* r = makeVolumeRecord(v);
    container_->insert(d);
    container_->insert(r);
    r->setDevice(d);
    container_->save();
    refreshOnlineState();
    return {d, r};
}

void AppState::removeDevice(Device* d)
{
    if (!d)
        return;
    const QUuid id = d->id();
    const QString idText = d->idText();
    if (sidebarSelection_ == SidebarItem::device(id))
        setSidebarSelection(SidebarItem::dashboard());
    if (inspectedItem_ && inspectedItem_->deviceID == idText)
        setInspectedItem(std::nullopt);
    RegistryRules::removeDevice(*container_, d);

    deviceDeletions_.remove_if([](const std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    CatalogStore* store = store_.get();
    QPointer<AppState> self(this);
    deviceDeletions_.push_back(std::async(std::launch::async, [store, idText, self] {
        try {
            store->deleteDevice(idText);
        } catch (const std::exception&) {
            // The rows stay; the registry no longer names them.
        }
        // After the writer queue is done with the device, and never with it held.
        deleteDeviceVectorFiles(*store, idText);
        // The application object lives on the main thread; the pointer is
        // read only there.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
            if (!self)
                return;
            self->refreshOnlineState();
            self->mutateCatalogRevision([](qint64& n) { ++n; });
            self->refreshDeviceCache();
            self->startSemanticIndexing();
            self->refreshTags();
        }, Qt::QueuedConnection);
    }));
}

QFuture<void> AppState::loadSampleData()
{
    QPointer<AppState> self(this);
    // A state gone meanwhile still gives a finished future, not a default
    // one, so this checks its own pointer on the main thread.
    return neighbours_.importer->generateSampleData(*this)
        .then(appContext(),
            [self] {
                if (!self)
                    return QtFuture::makeReadyFuture();
                self->mutateCatalogRevision([](qint64& n) { ++n; });
                self->refreshDeviceCache();
                self->startSemanticIndexing();
                return self->refreshTags();
            })
        .unwrap();
}

void AppState::importCatalog()
{
    FileChooser chooser;
    chooser.message = QStringLiteral("Choose a Quillmarsh JSON export to import.");
    chooser.files = true;
    chooser.folders = false;
    chooser.nameFilters = {QStringLiteral("*.json")};
    const std::optional<QStringList> chosen = desktop_->choose(chooser);
    if (!chosen || chosen->isEmpty())
        return;
    neighbours_.importer->importJSON(chosen->front(), *this)
        .then(appContext(), whileAlive(this, [this](QFuture<std::pair<int64_t, int64_t>> done) {
            std::pair<int64_t, int64_t> counts;
            try {
                counts = done.result();
            } catch (const std::exception& e) {
                setAlert(AlertInfo(QStringLiteral("Import failed"), QString::fromUtf8(e.what())));
                return;
            }
            // The device count stays plain; only the item count is grouped.
            setAlert(AlertInfo(QStringLiteral("Import finished"),
                               QStringLiteral("Imported ") + QString::number(counts.first)
                                   + QStringLiteral(" device(s) and ") + QLocale().toString(qlonglong(counts.second))
                                   + QStringLiteral(" items. Devices that already exist were skipped.")));
            refreshTags();
        }));
}

void AppState::backUpCatalogNow()
{
    // The backup manager reports its own failure and ignores a second request
    // while one runs.
    backups().backUpNow(true);
}

} // namespace qm
