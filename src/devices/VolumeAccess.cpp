/*
 * Picks the path a volume is read through, preferring a stored bookmark over the current mount
 * path, and keeps a use count per path. prepare loads the bookmarks from the user defaults, starts
 * a use of the bookmarked path, refreshes the stored path if it is not canonical, and keeps the
 * use only if the folder can be listed. The bookmarks are read from the defaults again on each
 * call, while the use counts live only in memory. A caller that received a bookmarked path ends
 * its use with stopAccessing.
 */
#include "VolumeAccess.h"

#include "Defaults.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <dirent.h>

namespace qm {

namespace {

// QUuid writes lower-case text, while the stored object is keyed in upper case; without the
// conversion no entry would match.
QString entryKey(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Opens a listing and closes it at once: the test that reading will work.
bool canList(const QString& path)
{
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

} // namespace

QJsonObject VolumeBookmark::toJson() const
{
    return QJsonObject{{QStringLiteral("path"), path},
                       {QStringLiteral("identityKeys"), QJsonArray::fromStringList(identityKeys)}};
}

std::optional<VolumeBookmark> VolumeBookmark::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue path = o.value(QStringLiteral("path"));
    if (!path.isString() || path.toString().isEmpty())
        return std::nullopt;
    VolumeBookmark b;
    b.path = path.toString();
    const QJsonValue keys = o.value(QStringLiteral("identityKeys"));
    // An absent list is accepted and leaves identityKeys empty, but a JSON null is present and not
    // an array, so it is refused.
    if (!keys.isUndefined()) {
        if (!keys.isArray())
            return std::nullopt;
        for (const QJsonValue& k : keys.toArray()) {
            if (!k.isString())
                return std::nullopt;
            b.identityKeys.append(k.toString());
        }
    }
    return b;
}

VolumeAccess& VolumeAccess::shared()
{
    static VolumeAccess instance(Defaults::shared());
    return instance;
}

VolumeAccess::VolumeAccess(Defaults& defaults) : defaults_(defaults) {}

// Missing or non-object data gives an empty map, which callers treat like having no bookmark.
QHash<QString, VolumeBookmark> VolumeAccess::storedBookmarks() const
{
    QHash<QString, VolumeBookmark> result;
    const auto doc = defaults_.json(key);
    if (!doc || !doc->isObject())
        return result;
    const QJsonObject all = doc->object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const auto bookmark = VolumeBookmark::fromJson(it.value());
        if (!bookmark)
            return {}; // one unreadable entry makes the whole value unusable
        result.insert(it.key(), *bookmark);
    }
    return result;
}

QString VolumeAccess::prepare(const QUuid& volumeID, const QString& mountPath, const QString& /*name*/,
                              bool /*interactive*/)
{
    const QString entry = entryKey(volumeID);
    const QHash<QString, VolumeBookmark> bookmarks = storedBookmarks();
    if (bookmarks.contains(entry)) {
        const VolumeBookmark bookmark = bookmarks.value(entry);
        // Resolution only needs an absolute path; whether it still serves is
        // tested below.
        if (QFileInfo(bookmark.path).isAbsolute()) {
            const QString resolved = bookmark.path;
            // Counted before the folder is tried; the matching stop below takes it back when
            // listing fails, so falling through leaves the count unchanged.
            startAccessing(resolved);

            // Empty when the path does not exist, so the bookmark of an unplugged volume is left
            // as stored.
            const QString canonical = QFileInfo(resolved).canonicalFilePath();
            if (!canonical.isEmpty() && canonical != resolved) {
                VolumeBookmark renewed = bookmark;
                renewed.path = canonical;
                // All bookmarks share one JSON value, so the complete set is written back with
                // just this entry's path changed and its identity keys kept. This call still
                // returns the old path; the next one returns the canonical path.
                QHash<QString, VolumeBookmark> again = storedBookmarks();
                again.insert(entry, renewed);
                QJsonObject all;
                for (auto it = again.begin(); it != again.end(); ++it)
                    all.insert(it.key(), it->toJson());
                defaults_.setJson(key, QJsonDocument(all));
            }

            if (canList(resolved))
                return resolved;
            stopAccessing(resolved);
        }
    }
    canList(mountPath);
    return mountPath;
}

bool VolumeAccess::startAccessing(const QString& path)
{
    // A path not yet in the map starts from 0, so its first use counts as 1.
    ++active_[path];
    return true;
}

void VolumeAccess::stopAccessing(const QString& path)
{
    auto it = active_.find(path);
    if (it == active_.end())
        return;
    // Ending the last use removes the entry, so the map holds only paths in use and counts never
    // fall below 1.
    if (*it > 1)
        --*it;
    else
        active_.erase(it);
}

} // namespace qm
