#pragma once
// The small JPEG previews of catalogued items, one file per item id outside
// the database: <directory>/<id mod 1000, three digits>/<id>.jpg, so no
// folder grows with the catalog and an id alone gives the path. Decoded
// images are kept in a bounded in-memory cache so that scrolling lists and
// grids decode each file once.
//
// Shared by the catalog's writer thread (write, remove) and the views (image,
// removeAll); every operation may be called from any thread. Files are
// replaced atomically, so a reader sees the old file, the new one or none.
// No operation reports a failure: a thumbnail that cannot be written is
// simply missing.
#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

namespace qm {

class ThumbnailStore {
public:
    static constexpr int cacheLimit = 2000;

    // Creates the folder with any missing parents; a failure is ignored and
    // the store is made anyway.
    explicit ThumbnailStore(const QString& directory);

    ThumbnailStore(const ThumbnailStore&) = delete;
    ThumbnailStore& operator=(const ThumbnailStore&) = delete;

    QString directory() const { return directory_; }

    // Stores the bytes as the item's thumbnail and drops any cached image of
    // that id, so a changed photo never keeps showing its old preview.
    void write(const QByteArray& jpeg, int64_t id);

    // The decoded thumbnail, or none when there is no file or it does not
    // decode (nothing is cached then, so the next call tries again).
    std::optional<QImage> image(int64_t id);

    // Deletes every thumbnail file and empties the cache.
    void removeAll();

    // Deletes the item's file (if any) and its cached image.
    void remove(int64_t id);

private:
    QString fileURL(int64_t id) const;
    QString bucketPath(int64_t id) const;

    const QString directory_;
    std::mutex mutex_;
    QCache<int64_t, QImage> cache_; // guarded by mutex_
    // Bumped by every change of the files; a decode that raced with one is
    // returned but not cached, so the cache never holds an image older than
    // its file.
    uint64_t generation_ = 0; // guarded by mutex_
};

} // namespace qm
