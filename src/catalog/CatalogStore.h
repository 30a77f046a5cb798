#pragma once
// The one catalog database object. Every query and writer of the catalog is
// one of its operations; they are grouped by subject in separate source files
// (schema, writer, queries...).
#include "SQLiteConnection.h"

#include <QString>

namespace qm {

class CatalogStore {
public:
    static constexpr int schemaVersion = 5;

    // Schema: creates the base layout when missing, then upgrades an older
    // file one version at a time. Both run on the writer connection before
    // any reader opens; each upgrade step is its own transaction.
    static void createSchema(SQLiteConnection& db);
    static void migrate(SQLiteConnection& db);
    static void migrateToV3(SQLiteConnection& db);
    static void migrateToV4(SQLiteConnection& db);
    static void createV4Tables(SQLiteConnection& db);
    static void migrateToV5(SQLiteConnection& db);
};

} // namespace qm
