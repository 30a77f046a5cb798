/*
 * Frees unused cache pages before the base destructor restores the limit.
 */
#include "SmallPageCache.h"

#include <sqlite3.h>

namespace qm {

SmallPageCache::~SmallPageCache()
{
    sqlite3_db_release_memory(c_.handle());
}

} // namespace qm
