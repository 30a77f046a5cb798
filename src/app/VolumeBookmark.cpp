#include "VolumeBookmark.h"

#include "FolderScan.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

std::optional<QStringList> VolumeBookmark::keysOfVolumeHolding(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    const std::optional<FolderVolume> where = volumeHoldingFolder(canonical);
    if (!where)
        return std::nullopt;
    return where->volume.identityKeys();
}

std::optional<VolumeBookmark> VolumeBookmark::make(const QString& folder, const VolumeKeys& keys)
{
    const std::optional<QStringList> found = keys(folder);
    if (!found || found->isEmpty())
        return std::nullopt;
    return VolumeBookmark{folder, *found};
}

QByteArray VolumeBookmark::toData() const
{
    QJsonObject o;
    o.insert(QStringLiteral("path"), path);
    o.insert(QStringLiteral("identityKeys"), QJsonArray::fromStringList(identityKeys));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<VolumeBookmark> VolumeBookmark::fromData(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (!o.value(QStringLiteral("path")).isString() || !o.value(QStringLiteral("identityKeys")).isArray())
        return std::nullopt;
    VolumeBookmark b;
    b.path = o.value(QStringLiteral("path")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("identityKeys")).toArray()) {
        if (!v.isString())
            return std::nullopt;
        b.identityKeys << v.toString();
    }
    return b;
}

std::optional<QString> VolumeBookmark::resolve(const VolumeKeys& keys) const
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    const std::optional<QStringList> now = keys(path);
    if (!now)
        return std::nullopt;
    for (const QString& key : *now)
        if (identityKeys.contains(key))
            return path;
    return std::nullopt;
}

} // namespace qm
