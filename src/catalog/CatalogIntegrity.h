#pragma once
// SQLite's quick check of the catalog, run where damage would otherwise go
// unseen: when the catalog opens after its last writer ended without closing
// it, and before a backup is copied from it.
#include "SQLiteConnection.h"

namespace qm {

// "ok", or the first problem the quick check reports, without the
// "*** in database main ***" heading it puts before it.
QString firstIntegrityProblem(SQLiteConnection& db);

// Raises SQLiteError ("database disk image is malformed: " and the first
// problem found) when the check does not answer "ok". The connection then
// keeps its log when it closes, so the next opening checks again and meets
// the same damage rather than a catalog that looks sound.
void checkCatalogIntegrity(SQLiteConnection& db);

} // namespace qm
