#include "BackupPolicy.h"

#include <algorithm>

namespace qm::BackupPolicy {

QString timestampedName(const QDateTime& date)
{
    return timestampedName(date, QTimeZone::systemTimeZone());
}

QString timestampedName(const QDateTime& date, const QTimeZone& zone)
{
    // Formatted by hand: a locale's digits or calendar must never reach a
    // name that is compared as plain text.
    const QDateTime local = date.toTimeZone(zone);
    const QDate d = local.date();
    const QTime t = local.time();
    return prefix + QString::asprintf("%04d%02d%02d-%02d%02d%02d", d.year(), d.month(), d.day(), t.hour(),
                                      t.minute(), t.second());
}

QStringList pruneCandidates(const QStringList& names, int64_t keep)
{
    QStringList backups;
    for (const QString& name : names)
        if (name.startsWith(prefix))
            backups << name;
    std::sort(backups.begin(), backups.end());
    const qsizetype k = qsizetype(std::max<int64_t>(keep, 1));
    if (backups.size() <= k)
        return {};
    return backups.mid(0, backups.size() - k);
}

} // namespace qm::BackupPolicy
