/*
 * Keeps JPEG files on disk and their decoded images in a cache under one mutex. File work and
 * decoding run outside the lock; each change touches the files first, then raises the generation
 * and evicts, which lets a reader notice that its decode was overtaken.
 */
#include "ThumbnailStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace qm {

ThumbnailStore::ThumbnailStore(const QString& directory)
    : directory_(directory), cache_(cacheLimit)
{
    QDir().mkpath(directory_);
}

QString ThumbnailStore::bucketPath(int64_t id) const
{
    // Id 12045 leaves 45, which gives the folder "045".
    return directory_ + QLatin1Char('/') + QString::asprintf("%03d", int(id % 1000));
}

QString ThumbnailStore::fileURL(int64_t id) const
{
    return bucketPath(id) + QLatin1Char('/') + QString::number(id) + QStringLiteral(".jpg");
}

void ThumbnailStore::write(const QByteArray& jpeg, int64_t id)
{
    QDir().mkpath(bucketPath(id));
    QSaveFile file(fileURL(id));
    if (file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size())
        file.commit();
    else
        file.cancelWriting();
    // Evict after the new file is in place: a reader that decodes from now on
    // sees the new bytes, and one that decoded the old file cannot cache it.
    std::lock_guard lock(mutex_);
    ++generation_;
    cache_.remove(id);
}

std::optional<QImage> ThumbnailStore::image(int64_t id)
{
    uint64_t seen = 0;
    {
        std::lock_guard lock(mutex_);
        // Copied while the lock is held, since another thread's insert or removal may delete the
        // cached object.
        if (const QImage* cached = cache_.object(id))
            return *cached;
        seen = generation_;
    }
    QImage decoded;
    if (!decoded.load(fileURL(id)) || decoded.isNull())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    // If a write moved the generation from 4 to 5 during the decode, the image is not cached. The
    // cache owns the inserted copy.
    if (generation_ == seen)
        cache_.insert(id, new QImage(decoded));
    return decoded;
}

void ThumbnailStore::removeAll()
{
    QDir(directory_).removeRecursively();
    QDir().mkpath(directory_);
    std::lock_guard lock(mutex_);
    ++generation_;
    cache_.clear();
}

void ThumbnailStore::remove(int64_t id)
{
    QFile::remove(fileURL(id));
    std::lock_guard lock(mutex_);
    ++generation_;
    cache_.remove(id);
}

} // namespace qm
