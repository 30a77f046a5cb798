#pragma once
// Where the catalog folder is, and moving it. The chosen folder is kept in
// the defaults under "catalogLocation"; without it the catalog lives in the
// user's data folder (XDG data home) under "Quillmarsh".
//
// A move copies the catalog into the new folder while the running store
// keeps using the old one; the new folder is used from the next launch on.
// The database is never copied file by file while it is live: its copy is
// made through the store's writer queue, so it holds exactly the last
// committed state even while a scan is writing.
#include "Defaults.h"

#include <QString>

namespace qm {

class CatalogStore;

namespace CatalogLocation {

inline const QString key = QStringLiteral("catalogLocation");

// The data folder joined with "Quillmarsh".
QString defaultDirectory();

// "catalogLocation" when it is set and not empty (not tested for
// existence), else defaultDirectory().
QString directory(const Defaults& defaults = Defaults::shared());

// Copies the catalog of `store` into `newFolder` (created with any missing
// parents) and stores that folder under "catalogLocation". The database file
// is a fresh copy made on the writer queue; every other entry of the catalog
// folder except "Backups" is copied as it stands, replacing what the new
// folder held under the same name. Moving to the current folder (however
// spelled) does nothing. Raises std::filesystem's error for file failures
// and for a new folder inside the current one, SQLiteError when the database
// copy fails; after an error the default is unchanged.
void move(const QString& newFolder, CatalogStore& store, Defaults& defaults = Defaults::shared());

} // namespace CatalogLocation

} // namespace qm
