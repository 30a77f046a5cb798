#pragma once
// A remembered backup folder: its path and the identity keys of the volume
// that held it when it was chosen. Linux has no bookmarks that follow a
// folder; what matters is not writing into an empty mount point on the
// system disk while the drive is unplugged, so the folder counts only when
// it exists now on a volume with one of those keys. Stored as the bytes of
// its compact JSON ({"path": ..., "identityKeys": [...]}), which the backup
// settings keep as Base64.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qm {

struct VolumeBookmark {
    QString path;
    QStringList identityKeys;

    bool operator==(const VolumeBookmark&) const = default;

    // The identity keys of the volume holding an existing folder; nothing
    // when it cannot be found or probed.
    using VolumeKeys = std::function<std::optional<QStringList>(const QString& folder)>;
    static std::optional<QStringList> keysOfVolumeHolding(const QString& folder);

    // Nothing when the folder's volume has no keys.
    static std::optional<VolumeBookmark> make(const QString& folder, const VolumeKeys& keys = keysOfVolumeHolding);

    QByteArray toData() const;
    // Nothing for anything else (a bookmark made by another system).
    static std::optional<VolumeBookmark> fromData(const QByteArray& data);

    // The folder, when it is there on a volume sharing one of the keys.
    std::optional<QString> resolve(const VolumeKeys& keys = keysOfVolumeHolding) const;

    // Whether a folder that does not exist lies under the mount point of a
    // drive that is not mounted now: a mount point of the file-system table,
    // or a drive's folder under /media/USER or /run/media/USER. Creating it
    // would write onto the system disk instead of the drive.
    static bool liesOnAbsentDrive(const QString& folder);
    static bool liesOnAbsentDrive(const QString& folder, const QStringList& mountedPoints,
                                  const QStringList& tableMountPoints);
};

} // namespace qm
