#include "OpenStores.h"

#include "AppNeighbours.h"
#include "CatalogLocation.h"
#include "Defaults.h"
#include "RegistryError.h"
#include "SQLiteError.h"

#include <QDir>

namespace qm {

QString defaultCatalogFolder()
{
    return CatalogLocation::directory(Defaults::shared());
}

namespace {

std::optional<OpenStores> openStores(OpenStores stores, bool readOnly, QString& failure)
{
    const QString catalogFolder = defaultCatalogFolder();
    try {
        if (!readOnly) {
            QDir().mkpath(catalogFolder);
            stores.restoreFailure = applyStagedRestore(catalogFolder);
        }
        stores.registry = std::make_unique<RegistryStore>(
            catalogFolder, readOnly ? RegistryStore::OpenMode::readOnly : RegistryStore::OpenMode::readWrite);
        stores.store = std::make_unique<CatalogStore>(
            catalogFolder, readOnly ? CatalogStore::OpenMode::readOnly : CatalogStore::OpenMode::readWrite);
    } catch (const RegistryError& e) {
        failure = QStringLiteral("Could not open the catalog database: ") + QString::fromLocal8Bit(e.what());
        return std::nullopt;
    } catch (const SQLiteError& e) {
        failure = QStringLiteral("Could not open the catalog store: ") + e.description();
        return std::nullopt;
    } catch (const std::exception& e) {
        failure = QStringLiteral("Could not open the catalog store: ") + QString::fromLocal8Bit(e.what());
        return std::nullopt;
    }
    return stores;
}

} // namespace

std::optional<OpenStores> openDefaultStores(QString& failure)
{
    return openStores(OpenStores{}, false, failure);
}

std::optional<OpenStores> openDefaultStoresToRead(QString& failure)
{
    OpenStores stores;
    auto lock = std::make_unique<CatalogFolderLock>(defaultCatalogFolder());
    if (lock->tryLock())
        stores.lock = std::move(lock);
    const bool readOnly = stores.lock == nullptr;
    return openStores(std::move(stores), readOnly, failure);
}

} // namespace qm
