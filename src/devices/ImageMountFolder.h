#pragma once
// The folders the disk image mounter creates for its own read-only mounts.
// The volume list must leave those out (the image flow scans them itself),
// so the mounter and the enumeration share one definition of the name.
#include <QString>

namespace qm::ImageMountFolder {

inline const QString parent = QStringLiteral("/tmp");
inline const QString prefix = QStringLiteral("quillmarsh-image-");

// Whether `path` is a folder named like ours directly inside `folder`.
inline bool isOurs(const QString& path, const QString& folder = parent)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && QStringView(path).left(slash) == folder
        && QStringView(path).mid(slash + 1).startsWith(prefix) && path.size() > slash + 1 + prefix.size();
}

} // namespace qm::ImageMountFolder
