#pragma once
// The indexes of the items table that only searches and listings read, which
// a first scan may drop while it inserts, and its staged full-text rows
// (CatalogBulkLoad.cpp).
#include "ItemRecord.h"
#include "SQLiteConnection.h"

namespace qm {

// `keepPartial`: all but the indexes of rows with a hash or a date taken.
void dropSearchIndexes(SQLiteConnection& c, bool keepPartial);
// Builds each one that is missing, with the schema's own definition.
void createSearchIndexes(SQLiteConnection& c);

// The INSERT of `rows` full-text rows, each bound as the item id and then
// the row's six columns in order.
QString fullTextRowsInsert(qsizetype rows);
// Whether a new row of this record has its full-text row made from its item
// row when the scan ends, instead of written with it (the full-text index
// takes rows at twice the rate in one go): a row of the staged volume with
// nothing but its name, path, extension and kind to index.
bool derivesFullTextRow(const ItemRecord& r, const SQLiteConnection& c);
// Writes one staged item's full-text row now, so code about to read or
// change that row finds it where it always is. Nothing when the item has
// no row to come.
void unstageFullTextRow(int64_t id, SQLiteConnection& c);
// Writes the full-text row of every staged item the catalog still holds
// that has none yet and ends the stage; the ids written, ascending. Nothing
// when no stage is left.
QList<int64_t> loadStagedFullText(SQLiteConnection& c);
// Writes the full-text row of every item of `stage` (a stage set on the
// connection alone, for one transaction) that has none yet.
void loadDerivedFullText(SQLiteConnection& c, const SQLiteConnection::FullTextStage& stage);
// The id the next item written gets: ids only grow, so the items written
// from now on are the ones from it on.
int64_t nextItemID(SQLiteConnection& c);

} // namespace qm
