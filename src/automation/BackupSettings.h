#pragma once
// The user's backup preferences, stored as one compact JSON text under
// "backupSettings". Reading is all or nothing: every key but the bookmark must
// be there with its exact JSON type, else the whole value is ignored and the
// settings come from the older single keys ("autoBackupEnabled",
// "autoBackupDays") of earlier installations, which are read but never
// written. The bookmark is kept only so that settings brought over from
// another system survive a save; nothing here makes one.
#include "Defaults.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

struct BackupSettings {
    enum class Frequency { daily, weekly, afterEachScan };

    static inline const QString key = QStringLiteral("backupSettings");
    static inline const QString legacyEnabledKey = QStringLiteral("autoBackupEnabled");
    static inline const QString legacyDaysKey = QStringLiteral("autoBackupDays");

    bool enabled = true;
    Frequency frequency = Frequency::weekly;
    QString destinationPath; // empty: the "Backups" folder of the catalog folder
    std::optional<QByteArray> destinationBookmark;
    int64_t keep = 5; // below 1 counts as 1
    bool compress = false;
    bool includeThumbnails = false;

    bool operator==(const BackupSettings&) const = default;

    static QString toRaw(Frequency frequency);
    static std::optional<Frequency> frequencyFromRaw(const QString& raw);
    static QList<Frequency> allFrequencies();

    QJsonObject toJson() const;
    // Absent when a required key is missing or has another JSON type, or the
    // bookmark is there but not Base64 text.
    static std::optional<BackupSettings> fromJson(const QJsonObject& object);

    // Never fails: an unreadable value falls back to the older keys and the
    // defaults.
    static BackupSettings load(const Defaults& defaults = Defaults::shared());
    void save(Defaults& defaults = Defaults::shared()) const;
};

} // namespace qm
