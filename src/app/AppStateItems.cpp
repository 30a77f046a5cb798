// What the views do with one catalogued item: find its file, show, open or
// copy it, put it on the wanted list, and ask to hear when its device
// connects. None of this reads the catalog; the rows carry what is needed.
#include "AppState.h"

#include "Desktop.h"
#include "Device.h"
#include "NotificationService.h"
#include "RegistryRules.h"
#include "RegistryStore.h"

#include <QFileInfo>

namespace qm {

std::optional<QString> AppState::localURL(const CatalogRow& row) const
{
    // An archive member has no file of its own to point at.
    if (row.inArchive)
        return std::nullopt;
    return localURL(row.volumeID, row.path);
}

void AppState::reveal(const CatalogRow& row)
{
    const std::optional<QString> u = localURL(row);
    if (u && QFileInfo::exists(*u)) {
        desktop_->reveal({*u});
        return;
    }
    setAlert(AlertInfo(QStringLiteral("Item not available"),
                       QStringLiteral("The device is offline or the item is no longer at this location.")));
}

void AppState::open(const CatalogRow& row)
{
    const std::optional<QString> u = localURL(row);
    if (u && QFileInfo::exists(*u)) {
        desktop_->open(QUrl::fromLocalFile(*u));
        return;
    }
    setAlert(AlertInfo(QStringLiteral("Item not available"),
                       QStringLiteral("The device is offline or the item is no longer at this location.")));
}

void AppState::copyPath(const CatalogRow& row)
{
    if (const std::optional<QString> u = localURL(row)) {
        desktop_->copyText(*u);
        return;
    }
    const std::optional<QUuid> id = RegistryRecord::parseUuid(row.deviceID);
    const Device* d = id ? device(*id) : nullptr;
    desktop_->copyText((d ? d->label() : QStringLiteral("Unknown device")) + QLatin1Char('/') + row.path);
}

int AppState::addToWanted(const QList<CatalogRow>& rows)
{
    return RegistryRules::addToWanted(*container_, rows);
}

bool AppState::isWanted(const CatalogRow& row) const
{
    return RegistryRules::isWanted(*container_, row);
}

void AppState::watchDevice(const Device& d, const CatalogRow* item)
{
    RegistryRules::watchDevice(*container_, d, item);
    notifier_->requestAuthorization();
}

bool AppState::isWatching(const QUuid& deviceID) const
{
    // Watches go with their device, so a device that is gone has none.
    const Device* d = device(deviceID);
    return d && RegistryRules::isWatching(*container_, *d);
}

void AppState::stopWatching(const QUuid& deviceID)
{
    if (const Device* d = device(deviceID))
        RegistryRules::stopWatching(*container_, *d);
}

} // namespace qm
