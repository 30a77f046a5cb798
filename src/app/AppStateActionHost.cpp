// What the catalog actions ask of the application besides what the search
// field and the device lists already give.
#include "AppState.h"

#include "Desktop.h"
#include "Device.h"
#include "DriveCare.h"
#include "IntegrityVerifier.h"
#include "RegistryStore.h"
#include "Scheduler.h"
#include "VerificationRecording.h"
#include "VolumeRecord.h"
#include "WantedEntry.h"
#include "WhileAlive.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace qm {

bool AppState::binaryByteCounts() const
{
    return display_->binaryUnits();
}

QDateTime AppState::currentTime() const
{
    return scheduler_->now();
}

QFuture<std::pair<int64_t, int64_t>> AppState::importCatalogFile(const QString& path)
{
    QPointer<AppState> self(this);
    // The counts are the caller's whether or not the state still lives, so
    // the continuation checks its pointer itself (on the main thread, where
    // the state is destroyed) rather than going through whileAlive.
    return neighbours_.importer->importJSON(path, *this)
        .then(appContext(), [self](const std::pair<int64_t, int64_t>& counts) {
            if (self) {
                self->mutateCatalogRevision([](qint64& n) { ++n; });
                self->refreshDeviceCache();
                self->refreshTags();
            }
            return counts;
        });
}

std::optional<QString> AppState::scanDevice(Device& device)
{
    if (requestScan(device, nullptr, QString(), false))
        return std::nullopt;
    // Every refusal has just raised its alert; a caller in the background
    // has no window to see it in, so it gets the same words.
    const AlertInfo refusal = alert_.value_or(AlertInfo());
    if (refusal.title.isEmpty() || refusal.message.isEmpty())
        return refusal.title + refusal.message;
    const QChar last = refusal.title.back();
    const bool ends = last == u'.' || last == u'?' || last == u'!';
    return refusal.title + (ends ? QStringLiteral(" ") : QStringLiteral(". ")) + refusal.message;
}

void AppState::removeSampleData()
{
    neighbours_.importer->removeSampleData(*this);
}

std::optional<std::pair<QString, QString>> AppState::mountedVolume(const Device& device) const
{
    const VolumeRecord* volume = pickOnlineVolume(device);
    if (!volume)
        return std::nullopt;
    return std::pair<QString, QString>(volume->idText(), volumeMounts_.value(volume->id()));
}

QFuture<VerifyReport> AppState::verifyVolume(const QString& device, const QString& volume, const QString& root,
                                             const VerifyOptions& options)
{
    // The baselines query blocks on the browse queue and the files are
    // read here, so the whole run is a worker's.
    CatalogStore* store = store_.get();
    return QtConcurrent::run([store, device, volume, root, options] {
        return IntegrityVerifier::verify(DriveCare(*store), device, volume, root, options);
    });
}

QFuture<void> AppState::recordVerification(Device& device, const VerifyReport& report)
{
    return VerificationRecording::record(*store_, device, report);
}

QFuture<CatalogStore::FileTotals> AppState::lossIfDeviceFails(const QString& device)
{
    return DriveCare(*store_).lossIfDeviceFails(device);
}

QFuture<RetrievalPlan> AppState::retrievalPlan(const QList<int64_t>& itemIDs,
                                               const QHash<QString, RetrievalPlan::DeviceMeta>& deviceMeta)
{
    return DriveCare(*store_).retrievalPlan(itemIDs, deviceMeta);
}

QList<WantedEntry*> AppState::wantedEntries() const
{
    return container_->fetch<WantedEntry>();
}

void AppState::copyToClipboard(const QString& text)
{
    desktop_->copyText(text);
}

} // namespace qm
