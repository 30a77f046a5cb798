#pragma once
// The indexes of the items table that only searches and listings read, which
// a first scan may drop while it inserts (CatalogBulkLoad.cpp).
#include "SQLiteConnection.h"

namespace qm {

void dropSearchIndexes(SQLiteConnection& c);
// Builds each one that is missing, with the schema's own definition.
void createSearchIndexes(SQLiteConnection& c);

} // namespace qm
