#pragma once
// Recognises a backup volume by the folder layout at its root and lists the
// dated snapshots of its backup database. It only looks: it never mounts or
// writes, and every problem (an unreadable root, a missing marker, a name
// that is no date) reads as "no backup here".
//
// There is no backup tool on this system, so snapshots come from the folder
// layout alone: "Backups.backupdb/<machine>/<yyyy-MM-dd-HHmmss[.backup]>".
// The fallback listing through the tool is still asked for a machine whose
// folder gave nothing, and answers nothing where the tool is missing.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// One snapshot folder of one machine.
struct TMSnapshot {
    QString machine; // the machine folder's name
    QString name;    // the folder's name as found, ".backup" ending included
    QDateTime date;  // read from the name as local wall-clock time
    QString path;    // the snapshot folder

    bool operator==(const TMSnapshot&) const = default;
};

} // namespace qm

namespace qm::TimeMachineDetector {

inline constexpr double tmutilTimeoutSeconds = 30;

// The date a snapshot folder name stands for: a 17-character stem
// "yyyy-MM-dd-HHmmss", optionally followed by ".backup"; nothing otherwise.
std::optional<QDateTime> snapshotDate(const QString& name);

// "<root>/Backups.backupdb" when a folder (or a link to one) is there.
std::optional<QString> backupDB(const QString& root);

// Machine name to its snapshots, oldest first (equal dates keep their
// listing order). Machines without snapshots are left out.
QHash<QString, QList<TMSnapshot>> snapshots(const QString& backupDB);

// The snapshots the system's backup tool lists for a machine of the backup
// database in `root`; nothing when there is no such tool or it fails.
std::optional<QList<TMSnapshot>> tmutilSnapshots(const QString& root, const QString& machine);

// The machine sparse bundles among `names` (the root's entries, listed when
// not given): names ending in ".sparsebundle" in any letter case that hold
// the machine marker file. In the order of the names.
QStringList machineSparsebundles(const QString& root, const std::optional<QStringList>& names = std::nullopt);

// True when the volume at `root` holds a backup database ("Backups.backupdb")
// or a machine sparse bundle. `rootNames`, when given, are the names already
// listed in the root, so the common case touches the disk only for a name that
// looks promising. `name` takes no part in the decision.
bool looksLikeBackupVolume(const QString& root, const QString& name,
                           const std::optional<QStringList>& rootNames = std::nullopt);

} // namespace qm::TimeMachineDetector
