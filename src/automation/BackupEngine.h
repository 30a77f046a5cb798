#pragma once
// Writes, checks, compresses, lists, measures and prunes backups of the
// catalog. A backup is one folder named by BackupPolicy inside a destination
// folder, holding "catalog.sqlite" (a VACUUM INTO copy of the live catalog),
// a copy of each further SQLite file it is given under that file's name (the
// registry store "Catalog.store"), and copies of the "Vectors" and, when
// asked, "Thumbnails" folders; with compression the database copies are
// stored as LZFSE streams with ".lzfse" appended instead.
//
// A backup that did not finish must never look like one: listing and pruning
// go by the folder name alone, and a restore would take it. So a backup is
// written into a folder whose name lacks the backup prefix, synced, and only
// then renamed to its final name, never over an existing entry. A failure
// removes that temporary folder and nothing else; one left by a run that was
// killed is removed by the next backup into the same destination.
//
// A backup asked to stop (StopRequest.h) gives up at the next step, or in the
// middle of a check or a copy of a database, and raises BackupStopped; it
// leaves the destination as a failure does. Once its folder has its final
// name the backup is complete, and a later request changes nothing.
//
// Its only contact with the live catalog is CatalogStore::vacuumInto, which
// runs on the catalog's writer queue, so a backup can be taken while a scan
// writes. No state, no locks; every operation may run on any thread (but
// makeBackup blocks on the writer queue, so never on a thread that queue
// waits for).
#include "BackupValues.h"
#include "Defaults.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <system_error>

namespace qm {

class CatalogStore;
class StopRequest;

namespace BackupEngine {

// Marks the folder a backup is written into until it is complete.
inline const QString partialPrefix = QStringLiteral(".Quillmarsh-Backup-partial-");

// Writes a backup of `store` into `destination`, which must exist: a missing
// one (a drive that is not mounted) fails with "Backup destination is not
// available: {path}" rather than filling the disk underneath. Missing
// `thumbnailsDirectory` or `vectorsDirectory` folders, or extra files that
// do not exist, are left out; a failed copy of either folder is ignored.
// `beforeRename` is called with the temporary folder once the backup is
// complete and synced; what it raises fails the backup like any other step.
// Raises BackupError (low space, a copy that fails its check), BackupStopped
// once `stop` is requested, SQLiteError and std::filesystem::filesystem_error.
BackupResult makeBackup(CatalogStore& store, const QString& destination, const QStringList& extraSQLiteFiles,
                        const std::optional<QString>& thumbnailsDirectory,
                        const std::optional<QString>& vectorsDirectory, bool compress, const QDateTime& date,
                        const Defaults& defaults = Defaults::shared(),
                        const std::function<void(const QString& partialFolder)>& beforeRename = {},
                        StopRequest* stop = nullptr);

// A VACUUM INTO copy of the SQLite file `source` through a connection of its
// own; whatever is at `destination` is replaced. Raises SQLiteError
// ("interrupted" once `stop` is requested).
void vacuumInto(const QString& source, const QString& destination, StopRequest* stop = nullptr);

// Checks that the file is a sound catalog database this program can open and
// returns its schema version. Raises BackupError or SQLiteError
// ("interrupted" once `stop` is requested).
int verify(const QString& path, StopRequest* stop = nullptr);

// Runs "PRAGMA quick_check(1)" on any SQLite file; raises BackupError with
// the integrity-check text when it does not answer "ok".
void quickCheck(const QString& path, StopRequest* stop = nullptr);

// Write the LZFSE form of a file, and back; whatever is at `destination` is
// replaced. Raise std::filesystem::filesystem_error for files and
// BackupError for a damaged stream; compressing raises BackupStopped once
// `stop` is requested, leaving what it wrote to the caller.
void compressFile(const QString& source, const QString& destination, const StopRequest* stop = nullptr);
void decompressFile(const QString& source, const QString& destination);

// Total size of the files under a folder; 0 when it cannot be listed.
int64_t directorySize(const QString& folder);

// The backups of a destination, newest first; none when it cannot be read.
QStringList listBackups(const QString& folder);

// Deletes all but the `keep` newest backups; failures are skipped.
void prune(const QString& directory, int64_t keep);

// ---- staged restore ----
// A restore never swaps files under a running catalog: staging copies the
// backup into "RestoreStaging" of the catalog folder and writes the marker
// "pending-restore.json"; the next process that opens the stores, holding
// the catalog folder's lock, puts the staged entries in place first.

inline const QString stagingName = QStringLiteral("RestoreStaging");
inline const QString markerName = QStringLiteral("pending-restore.json");
inline const QString preRestorePrefix = QStringLiteral("Quillmarsh-PreRestore-");

// Stages a backup folder (its ".lzfse" entries decompressed) or a single
// database file, plain or ".lzfse", as "catalog.sqlite". Before anything is
// copied: the source must exist, must not lie inside the catalog folder
// (other than under its "Backups"), a folder must hold "catalog.sqlite" or
// its ".lzfse" form, and the catalog volume must have room for it. Once
// staged, the catalog must pass `verify` and a staged "Catalog.store" must
// be a sound registry of ours. Any failure leaves no staging and no marker.
// Raises BackupError, SQLiteError or std::filesystem::filesystem_error.
void stageRestore(const QString& source, const QString& catalogDirectory, const QDateTime& now,
                  const Defaults& defaults = Defaults::shared());

struct PendingRestore {
    bool applied = false;
    // Why a pending restore was abandoned; the catalog folder is as it was.
    std::optional<QString> failure;
};

// Moves a file system entry; an error code when it could not.
using EntryMove = std::function<std::error_code(const QString& from, const QString& to)>;

// Puts a staged restore in place. Each database goes with its "-wal" and
// "-shm" as one unit, and only what the staging replaces is moved aside,
// into "Backups/Quillmarsh-PreRestore-{local time of `now`}". When any move
// fails, every move made so far is undone and the restore is abandoned with
// the reason; a database never ends up beside another one's log. The marker
// and the staging go in either case. Must run before either store opens,
// under the catalog folder's lock.
PendingRestore applyPendingRestore(const QString& catalogDirectory, const QDateTime& now,
                                   const EntryMove& move = {});

} // namespace BackupEngine

} // namespace qm
