#pragma once
// Decides which path a volume is read through and counts the uses of the
// paths it hands out, so that every started use is stopped exactly once.
//
// Stored bookmarks live under the user default "volumeBookmarks": a JSON
// object from a volume's identifier (upper-case UUID text) to a bookmark, the
// volume's absolute path and its identity keys. Linux needs no permission to
// read a path, so starting and stopping a use only counts; resolving a
// bookmark means its path still leads to a folder that can be listed. A
// bookmark whose path no longer is its own canonical form (a link was moved,
// a component renamed into a link) is stale and is rewritten with the
// canonical path when next used. Nothing here creates a bookmark, shows a
// dialog or writes to a volume.
//
// Main thread only.
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qm {

class Defaults;

struct VolumeBookmark {
    QString path;
    QStringList identityKeys;

    QJsonObject toJson() const;
    // Nothing unless `path` is a non-empty text and `identityKeys`, when
    // present, a list of texts.
    static std::optional<VolumeBookmark> fromJson(const QJsonValue& value);
    bool operator==(const VolumeBookmark&) const = default;
};

class VolumeAccess {
public:
    static VolumeAccess& shared();
    explicit VolumeAccess(Defaults& defaults);

    const QString key = QStringLiteral("volumeBookmarks");

    // The path to read the volume through: the bookmark's path, with one use
    // started, when a bookmark is stored and still leads to a readable
    // folder; else `mountPath`, with nothing started. `name` and
    // `interactive` are accepted for callers' sake and change nothing.
    QString prepare(const QUuid& volumeID, const QString& mountPath, const QString& name, bool interactive);

    // Counts one more use of `path`; always true.
    bool startAccessing(const QString& path);
    // Ends one counted use; a path never started is ignored.
    void stopAccessing(const QString& path);
    // Uses of `path` started and not yet stopped.
    int useCount(const QString& path) const { return active_.value(path); }

private:
    QHash<QString, VolumeBookmark> storedBookmarks() const;

    Defaults& defaults_;
    QHash<QString, int> active_; // main thread only
};

} // namespace qm
