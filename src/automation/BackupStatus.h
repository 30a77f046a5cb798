#pragma once
// The record of the last backup attempt, stored as one compact JSON text
// under "backupStatus". Any subset of its keys reads; dates count seconds
// (with fraction) since 2001-01-01 00:00:00 UTC, the epoch the stored form
// has always used, not 1970. Without a readable value the date of the last
// backup comes from the older key "lastAutoBackup", read but never written.
#include "Defaults.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace qm {

struct BackupStatus {
    static inline const QString key = QStringLiteral("backupStatus");
    static inline const QString legacyDateKey = QStringLiteral("lastAutoBackup");

    std::optional<QDateTime> lastDate;      // last success; only a success sets it
    std::optional<QString> lastPath;        // the folder the last success wrote
    std::optional<QString> lastError;       // a later success clears it
    std::optional<QDateTime> lastErrorDate; // a later success leaves it

    bool operator==(const BackupStatus&) const = default;

    // Seconds since 2001-01-01 UTC, and back (in UTC).
    static double toReferenceSeconds(const QDateTime& date);
    static QDateTime fromReferenceSeconds(double seconds);

    QJsonObject toJson() const;
    // Keys of another type make the whole value unreadable.
    static std::optional<BackupStatus> fromJson(const QJsonObject& object);

    static BackupStatus load(const Defaults& defaults = Defaults::shared());
    void save(Defaults& defaults = Defaults::shared()) const;
};

} // namespace qm
