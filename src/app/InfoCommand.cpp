// quillmarsh without arguments: opens the catalog store in the catalog folder
// (the one the "catalogLocation" default names, else the default folder;
// creating it when missing) and reports where it is, its schema version and
// how many items it holds.
#include "Commands.h"

#include "CatalogLocation.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "SQLiteError.h"

#include <QTextStream>

#include <exception>

namespace qm::app {

int runInfo()
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString folder = CatalogLocation::directory(Defaults::shared());
    try {
        CatalogStore store(folder);
        const auto [version, items] = store.browseQ().sync([](SQLiteConnection& db) {
            return std::pair(db.scalarInt(QStringLiteral("PRAGMA user_version")),
                             db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM items")));
        });
        out << "Catalog folder: " << store.directory() << "\n";
        out << "Schema version: " << version << "\n";
        out << "Items: " << items << "\n";
    } catch (const SQLiteError& e) {
        err << "Could not open the catalog store: " << e.description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "Could not open the catalog store: " << QString::fromLocal8Bit(e.what()) << "\n";
        return 1;
    }
    return 0;
}

} // namespace qm::app
