#pragma once
// Test helpers that look at a whole catalog file at once: every row of every
// table rendered as text and sorted, so a test can compare the complete state
// before and after an operation and a stray write anywhere shows up; and the
// companion rows that no longer belong to any item.
#include "SQLiteConnection.h"

#include <QMap>
#include <QStringList>

namespace qm::test {

// Table name -> its rows, each "col=value|col=value..." in column order,
// sorted. Full-text tables are dumped through their own virtual table with
// the row id (their shadow tables and the vocabulary view are left out).
// The search stamp's value is left out (its row stays).
using CatalogDump = QMap<QString, QStringList>;

CatalogDump dumpCatalog(SQLiteConnection& c);

// The rows of the named tables only.
CatalogDump dumpTables(SQLiteConnection& c, const QStringList& tables);

// Lines naming each difference between two dumps ("+ table: row" for a row
// only in `after`, "- table: row" for one only in `before`); empty when equal.
QStringList dumpDifferences(const CatalogDump& before, const CatalogDump& after);

// Companion rows whose item row is gone, and transcript full-text rows whose
// segment is gone: "table: key". Empty in a consistent catalog.
QStringList orphanRows(SQLiteConnection& c);

// Companion rows (every table keyed by an item id) of the given items.
QStringList rowsOfItems(SQLiteConnection& c, const QList<int64_t>& ids);

} // namespace qm::test
