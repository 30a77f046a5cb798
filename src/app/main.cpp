// quillmarsh: opens (creating when missing) the catalog in the default catalog
// folder and reports where it is, its schema version and how many items it
// holds.
#include "CatalogStore.h"
#include "SQLiteConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmarsh"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillmarsh");
    if (!QDir().mkpath(folder)) {
        err << "Could not create the catalog folder " << folder << "\n";
        return 1;
    }
    try {
        qm::SQLiteConnection db(folder + QStringLiteral("/catalog.sqlite"));
        qm::CatalogStore::createSchema(db);
        qm::CatalogStore::migrate(db);
        out << "Catalog folder: " << folder << "\n";
        out << "Schema version: " << db.scalarInt(QStringLiteral("PRAGMA user_version")) << "\n";
        out << "Items: " << db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM items")) << "\n";
    } catch (const qm::SQLiteError& e) {
        err << "Could not open the catalog store: " << e.description() << "\n";
        return 1;
    }
    return 0;
}
