#pragma once
// Recognises a backup volume by the folder layout at its root. It only looks:
// it never mounts or writes, and every problem (an unreadable root, a missing
// marker) reads as "no backup here".
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::TimeMachineDetector {

// True when the volume at `root` holds a backup database ("Backups.backupdb")
// or a machine sparse bundle. `rootNames`, when given, are the names already
// listed in the root, so the common case touches the disk only for a name that
// looks promising. `name` takes no part in the decision.
bool looksLikeBackupVolume(const QString& root, const QString& name,
                           const std::optional<QStringList>& rootNames = std::nullopt);

} // namespace qm::TimeMachineDetector
