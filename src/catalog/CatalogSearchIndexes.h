#pragma once
// The indexes of the items table that only searches and listings read, which
// a first scan may drop while it inserts, and its staged full-text rows
// (CatalogBulkLoad.cpp).
#include "SQLiteConnection.h"

namespace qm {

// `keepPartial`: all but the indexes of rows with a hash or a date taken.
void dropSearchIndexes(SQLiteConnection& c, bool keepPartial);
// Builds each one that is missing, with the schema's own definition.
void createSearchIndexes(SQLiteConnection& c);

// The INSERT of `rows` full-text rows, each bound as the item id and then
// the row's six columns in order, into the full-text index or (`staged`) the
// table where a first scan stages them instead of writing them one batch at
// a time (the full-text index takes them at twice the rate in one go).
QString fullTextRowsInsert(bool staged, qsizetype rows);
// Moves one item's staged row into the full-text index, so code about to
// read or change that row finds it where it always is. Nothing when the
// item has no staged row.
void unstageFullTextRow(int64_t id, SQLiteConnection& c);
// Moves every staged row of an item the catalog still holds into the
// full-text index and drops the staging table; the ids moved, ascending.
// Nothing when there is no staging table.
QList<int64_t> loadStagedFullText(SQLiteConnection& c);

} // namespace qm
