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

void AppState::removeSampleData()
{
    neighbours_.importer->removeSampleData(*this);
}

} // namespace qm
