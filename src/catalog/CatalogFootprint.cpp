// The disk space of the catalog folder, for the storage views.
#include "CatalogStore.h"
#include "DiskSpace.h"
#include "FileSizes.h"

#include <QDir>

namespace qm {

CatalogFootprint CatalogStore::footprint() const
{
    const QDir folder(directory());
    auto sizeOf = [&](const char* name) { return FileSizes::fileSize(folder.filePath(QString::fromLatin1(name))); };

    CatalogFootprint f;
    // The search index file beside the database is made from it, and is
    // about a tenth of it.
    f.database = sizeOf("catalog.sqlite") + sizeOf("catalog.sqlite-wal") + sizeOf("catalog.sqlite-shm")
                 + sizeOf("catalog.search-index");
    f.thumbnails = FileSizes::directorySize(thumbnails_->directory());
    f.vectors = vectorFiles_.totalBytes();
    f.other = sizeOf("Catalog.store") + sizeOf("Catalog.store-wal") + sizeOf("Catalog.store-shm");
    f.free = DiskSpace::freeBytes(folder.path());
    return f;
}

} // namespace qm
