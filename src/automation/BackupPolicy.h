#pragma once
// How backup folders are named and which of them a prune deletes. Names are
// the prefix and a local time stamp that sorts as text in date order, so
// listing and pruning never look at file dates; anything without the prefix
// (pre-restore folders, unfinished backups, the user's own files) is never
// listed as a backup nor pruned.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>

namespace qm::BackupPolicy {

inline const QString prefix = QStringLiteral("Quillmarsh-Backup-");

// prefix + "yyyyMMdd-HHmmss" of `date` in the system's zone, with ASCII
// digits whatever the locale.
QString timestampedName(const QDateTime& date);
QString timestampedName(const QDateTime& date, const QTimeZone& zone);

// The backup names to delete, oldest first: all but the `keep` newest
// (a keep below 1 counts as 1).
QStringList pruneCandidates(const QStringList& names, int64_t keep);

} // namespace qm::BackupPolicy
