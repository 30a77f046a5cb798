#include "OpenStores.h"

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

std::optional<OpenStores> openDefaultStores(QString& failure)
{
    const QString catalogFolder = defaultCatalogFolder();
    OpenStores stores;
    try {
        QDir().mkpath(catalogFolder);
        stores.registry = std::make_unique<RegistryStore>(catalogFolder);
        stores.store = std::make_unique<CatalogStore>(catalogFolder);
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

std::unique_ptr<CatalogStore> openDefaultCatalog(QString& failure)
{
    try {
        return std::make_unique<CatalogStore>(defaultCatalogFolder());
    } catch (const SQLiteError& e) {
        failure = QStringLiteral("Could not open the catalog store: ") + e.description();
    } catch (const std::exception& e) {
        failure = QStringLiteral("Could not open the catalog store: ") + QString::fromLocal8Bit(e.what());
    }
    return nullptr;
}

} // namespace qm
