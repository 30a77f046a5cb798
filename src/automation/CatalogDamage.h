#pragma once
// What the user is told when the catalog database itself is damaged: which
// file, what is wrong in the database's words, the newest backup there is,
// and the command line that puts it in place. The same text serves every
// command, the window's start and a refused backup, so a user who meets it
// anywhere gets the one way out.
#include "Defaults.h"

#include <QString>

#include <optional>

namespace qm::CatalogDamage {

// Whether a database message says the file itself is damaged, or is no
// database at all (SQLite's "database disk image is malformed" and "file is
// not a database").
bool isDamage(const QString& message);

// The newest backup of the catalog in `catalogFolder`: in the backup
// destination the settings name, else in the folder's own "Backups".
std::optional<QString> newestBackup(const QString& catalogFolder, const Defaults& defaults = Defaults::shared());

// "quillmarsh restore PATH", with the catalog location of this run when one
// is set, each word quoted for a shell where it needs it.
QString restoreCommand(const QString& backup, const Defaults& defaults = Defaults::shared());

// "The catalog FILE is damaged (DETAIL)." (or "The registry store ...")
// followed by the newest backup and the line to run, or by the fact that
// there is no backup to restore. `detail` is the database's message; the SQL
// it may end with is left out.
enum class File { catalog, registry };
QString text(const QString& catalogFolder, File file, const QString& detail,
             const Defaults& defaults = Defaults::shared());

} // namespace qm::CatalogDamage
