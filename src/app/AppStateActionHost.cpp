// What the catalog actions ask of the application besides what the search
// field and the device lists already give.
#include "AppState.h"

#include "Scheduler.h"

#include <QPointer>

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
    return neighbours_.importer->importJSON(path, *this).then(this, [self](const std::pair<int64_t, int64_t>& counts) {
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

} // namespace qm
