/*
 * Ties a folder path to the identity of the volume beneath it, and tells a missing folder from an
 * unplugged drive. make records the path with the volume's keys, toData and fromData carry the
 * pair through JSON, and resolve compares the saved keys with those found now. The key lookup is
 * passed in as a function, so both ends can use the same one. liesOnAbsentDrive needs no bookmark:
 * it works from mount points and the spelling of the path.
 */
#include "VolumeBookmark.h"

#include "FolderScan.h"
#include "MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace qm {

std::optional<QStringList> VolumeBookmark::keysOfVolumeHolding(const QString& folder)
{
    // Symbolic links are followed first, so the keys belong to the volume holding the target. The
    // result is empty when the folder does not exist.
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
    // A bookmark without keys could never resolve, so none is made.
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
    // One key that is not a string rejects the whole bookmark. An empty array passes, but resolve
    // then matches nothing.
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
    // One shared key is enough: saved A and B against B and C still gives the path.
    for (const QString& key : *now)
        if (identityKeys.contains(key))
            return path;
    return std::nullopt;
}

bool VolumeBookmark::liesOnAbsentDrive(const QString& folder, const QStringList& mountedPoints,
                                       const QStringList& tableMountPoints)
{
    const QString path = QDir::cleanPath(folder);
    // The added slash keeps whole names apart: /mnt/a covers /mnt/a/b but not /mnt/ab.
    const auto under = [&](const QString& point) { return path == point || path.startsWith(point + u'/'); };
    for (const QString& point : tableMountPoints)
        if (point != QLatin1String("/") && under(point) && !mountedPoints.contains(point))
            return true;
    // Removable drives are mounted at /media/USER/LABEL or /run/media/USER/LABEL.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    // Number of leading parts that name the drive: /media/u/USB/backup gives 3 and /media/u/USB,
    // while the /run/media form needs 4. Zero means the path has neither shape, so no drive is
    // missed.
    qsizetype depth = 0;
    if (parts.size() >= 3 && parts[0] == QLatin1String("media"))
        depth = 3;
    else if (parts.size() >= 4 && parts[0] == QLatin1String("run") && parts[1] == QLatin1String("media"))
        depth = 4;
    if (depth == 0)
        return false;
    const QString drive = u'/' + parts.mid(0, depth).join(u'/');
    return !mountedPoints.contains(drive);
}

bool VolumeBookmark::liesOnAbsentDrive(const QString& folder)
{
    QStringList mounted;
    for (const MountEntry& e : ProcMountTable().read())
        mounted << e.mountPoint;
    QStringList table;
    // If the table cannot be opened the list stays empty, and only the removable-drive rule
    // decides.
    QFile fstab(QStringLiteral("/etc/fstab"));
    if (fstab.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!fstab.atEnd()) {
            const QString line = QString::fromLocal8Bit(fstab.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // Splitting comes before unescaping, so a mount point written /mnt/My\040Disk stays
            // one field and becomes "/mnt/My Disk". Entries whose second field is no absolute
            // path, as for swap, are passed over.
            const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            // Octal escapes stand for blanks in the table's fields.
            if (fields.size() >= 2 && fields[1].startsWith(u'/'))
                table << QDir::cleanPath(QString(fields[1]).replace(QStringLiteral("\\040"), QStringLiteral(" ")));
        }
    }
    return liesOnAbsentDrive(folder, mounted, table);
}

} // namespace qm
