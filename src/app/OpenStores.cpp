/*
 * Opens the registry and then the catalog store of one folder, and turns any exception on the way
 * into a text for the user. Both public openers end in openStores, which either returns a complete
 * OpenStores or sets the failure text and returns nothing. The reading opener first tries for the
 * folder's lock, and whether it got it decides between writing and read-only mode.
 */
#include "OpenStores.h"

#include "InterruptedScanTotals.h"

#include "AppNeighbours.h"
#include "CatalogDamage.h"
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

QString storeOpenFailure(const QString& catalogFolder, const std::exception& error, bool registry)
{
    QString message;
    bool damaged = false;
    // The concrete exception type decides which text is tested for damage. An SQLiteError normally
    // shows its fuller description, but a damaged file shows the bare message, since
    // CatalogDamage::text builds its own explanation around it.
    if (const auto* r = dynamic_cast<const RegistryError*>(&error)) {
        message = r->message();
        damaged = CatalogDamage::isDamage(message);
    } else if (const auto* s = dynamic_cast<const SQLiteError*>(&error)) {
        message = s->description();
        damaged = CatalogDamage::isDamage(s->message());
        if (damaged)
            message = s->message();
    } else {
        message = QString::fromLocal8Bit(error.what());
    }
    const QString prefix = registry ? QStringLiteral("Could not open the catalog database: ")
                                    : QStringLiteral("Could not open the catalog store: ");
    if (damaged)
        return prefix + CatalogDamage::text(catalogFolder,
                                            registry ? CatalogDamage::File::registry : CatalogDamage::File::catalog,
                                            message);
    return prefix + message;
}

namespace {

std::optional<OpenStores> openStores(OpenStores stores, bool readOnly, QString& failure)
{
    const QString catalogFolder = defaultCatalogFolder();
    try {
        if (!readOnly) {
            QDir().mkpath(catalogFolder);
            // Must come before either store is opened, because it may replace the files they are
            // about to open. An abandoned restore is only recorded, and opening goes on.
            stores.restoreFailure = applyStagedRestore(catalogFolder);
        }
        stores.registry = std::make_unique<RegistryStore>(
            catalogFolder, readOnly ? RegistryStore::OpenMode::readOnly : RegistryStore::OpenMode::readWrite);
        stores.store = std::make_unique<CatalogStore>(
            catalogFolder, readOnly ? CatalogStore::OpenMode::readOnly : CatalogStore::OpenMode::readWrite);
        // Needs both stores open and writes to them, so it is skipped in read-only mode.
        if (!readOnly)
            recountInterruptedDevices(*stores.registry, *stores.store);
    } catch (const RegistryError& e) {
        failure = storeOpenFailure(catalogFolder, e, true);
        return std::nullopt;
    } catch (const std::exception& e) {
        failure = storeOpenFailure(catalogFolder, e, false);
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
    const QString folder = defaultCatalogFolder();
    // A folder that cannot be written is read as it lies, without the lock
    // (which could not be made there) and without the repairs a writer makes.
    auto lock = std::make_unique<CatalogFolderLock>(folder);
    if (CatalogFolderLock::writability(folder) == CatalogFolderLock::Writability::writable && lock->tryLock())
        stores.lock = std::move(lock);
    // Taken before the call, since stores is moved from in the same argument list.
    const bool readOnly = stores.lock == nullptr;
    return openStores(std::move(stores), readOnly, failure);
}

} // namespace qm
