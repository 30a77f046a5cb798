/*
 * Reads the schema version and the item count in one synchronous job on the store's browse queue,
 * so the caller waits for both.
 */
#include "CatalogFacts.h"

#include "CatalogStore.h"

namespace qm {

CatalogFacts readCatalogFacts(CatalogStore& store)
{
    CatalogFacts facts;
    facts.directory = store.directory();
    std::tie(facts.schemaVersion, facts.items) = store.browseQ().sync([](SQLiteConnection& db) {
        return std::pair(db.scalarInt(QStringLiteral("PRAGMA user_version")),
                         db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM items")));
    });
    return facts;
}

} // namespace qm
