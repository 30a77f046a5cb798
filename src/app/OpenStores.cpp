#include "OpenStores.h"

#include "CatalogLocation.h"
#include "Defaults.h"
#include "RegistryError.h"
#include "SQLiteError.h"

#include <QDir>

namespace qm::app {

std::optional<OpenStores> openDefaultStores(QTextStream& err)
{
    const QString catalogFolder = CatalogLocation::directory(Defaults::shared());
    OpenStores stores;
    try {
        QDir().mkpath(catalogFolder);
        stores.registry = std::make_unique<RegistryStore>(catalogFolder);
        stores.store = std::make_unique<CatalogStore>(catalogFolder);
    } catch (const RegistryError& e) {
        err << "Could not open the catalog database: " << QString::fromLocal8Bit(e.what()) << "\n";
        return std::nullopt;
    } catch (const SQLiteError& e) {
        err << "Could not open the catalog store: " << e.description() << "\n";
        return std::nullopt;
    } catch (const std::exception& e) {
        err << "Could not open the catalog store: " << QString::fromLocal8Bit(e.what()) << "\n";
        return std::nullopt;
    }
    return stores;
}

} // namespace qm::app
