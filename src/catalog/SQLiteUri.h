#pragma once
// Reading a database file that nothing can be writing. Reading a logged
// (WAL) database takes the log's shared-memory "-shm" file beside it; a
// folder this user may only read, or a full disk, cannot hold one (and an
// attempt leaves its empty files behind), and no process can be writing
// there either. Such a file is opened read-only as immutable: SQLite then
// takes no locks and needs no "-shm" file. What a log left beside it holds
// is not read.
#include "DiskSpace.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <unistd.h>

namespace qm {

// The URI that opens `path` as immutable; SQLiteConnection opens it when
// given with readOnly set.
inline QString immutableUri(const QString& path)
{
    // QUrl escapes what SQLite would read as URI syntax in the path ("?", "#", "%").
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
}

// Whether the database at `path` can only be read as it lies: no "-shm"
// beside it, and none can be made (its folder is read-only to this user,
// or its disk has less than a MiB free).
inline bool readsAsItLies(const QString& path)
{
    if (QFileInfo::exists(path + QStringLiteral("-shm")))
        return false;
    const QString folder = QFileInfo(path).path();
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return true;
    const std::optional<int64_t> free = DiskSpace::freeBytes(folder);
    return free && *free < (int64_t(1) << 20);
}

} // namespace qm
