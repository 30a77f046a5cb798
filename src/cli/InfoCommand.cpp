// quillmarsh info: opens the catalog store in the catalog folder
// (the one the "catalogLocation" setting names, else the default folder;
// creating it when missing) and reports where it is, its schema version and
// how many items it holds; an empty catalog ends with how to fill it.
#include "CommandLine.h"
#include "Commands.h"
#include "ProgramVersion.h"

#include "CatalogFacts.h"
#include "DebugLog.h"
#include "CatalogStore.h"
#include "OpenStores.h"
#include "SQLiteError.h"

#include <QTextStream>

#include <exception>

namespace qm::cli {

int runInfo()
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    // Read-only beside a running Quillmarsh, which holds the catalog.
    const std::optional<OpenStores> opened = openStoresSaying(StoreAccess::read, err);
    if (!opened)
        return 1;
    CatalogFacts facts;
    try {
        facts = readCatalogFacts(*opened->store);
    } catch (const SQLiteError& e) {
        err << "Could not open the catalog store: " << e.description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "Could not open the catalog store: " << QString::fromLocal8Bit(e.what()) << "\n";
        return 1;
    }
    out << "Catalog folder: " << facts.directory << "\n";
    out << "Schema version: " << facts.schemaVersion << "\n";
    out << "Items: " << facts.items << "\n";
    out << "Quillmarsh version: " << programVersion() << "\n";
    if (facts.items == 0)
        out << "Nothing is catalogued yet. To catalogue a folder, or the drive that holds it: "
               "quillmarsh scan FOLDER\n";
    return 0;
}

} // namespace qm::cli
