#include "SmallPageCache.h"

#include "SQLiteConnection.h"

#include <QString>

#include <sqlite3.h>

namespace qm {

SmallPageCache::SmallPageCache(SQLiteConnection& c)
    : c_(c), was_(c.scalarInt(QStringLiteral("PRAGMA cache_size")))
{
    c_.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kibibytes));
}

SmallPageCache::~SmallPageCache()
{
    try {
        c_.exec(QStringLiteral("PRAGMA cache_size=%1").arg(was_));
    } catch (...) {
        // A pragma that sets a number does not fail on a sound connection.
    }
    sqlite3_db_release_memory(c_.handle());
}

} // namespace qm
