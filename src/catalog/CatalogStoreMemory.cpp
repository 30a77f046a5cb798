#include "CatalogStore.h"

#include "DBQueue.h"
#include "SQLiteConnection.h"

#include <sqlite3.h>

namespace qm {

void CatalogStore::releaseCachedPages() const
{
    // A connection is used only on its queue's thread.
    for (DBQueue* queue : {writer_.get(), searchQ_.get(), browseQ_.get()})
        queue->sync([](SQLiteConnection& c) { sqlite3_db_release_memory(c.handle()); });
}

} // namespace qm
