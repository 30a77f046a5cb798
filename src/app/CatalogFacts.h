#pragma once
// The few facts the catalog report shows: where the catalog is, its schema
// version and how many items it holds.
#include <QString>

#include <cstdint>

namespace qm {

class CatalogStore;

struct CatalogFacts {
    QString directory;
    int64_t schemaVersion = 0;
    int64_t items = 0;
};

// Throws the catalog's error when the store cannot be read.
CatalogFacts readCatalogFacts(CatalogStore& store);

} // namespace qm
