/*
 * Filters the given ids in one statement, bound as a single JSON array so its text is the same for
 * any number of them.
 */
#include "CopiedAmong.h"

#include "Compiler.h"
#include "JsonIDs.h"
#include "SQLiteConnection.h"

#include <algorithm>

namespace qm {

std::vector<int64_t> copiedAmong(SQLiteConnection& c, const std::vector<int64_t>& ids)
{
    std::vector<int64_t> out;
    if (ids.empty())
        return out;
    c.query(QStringLiteral("SELECT i.id FROM items i WHERE i.id IN (SELECT value FROM json_each(?)) AND ")
                + Compiler::copyCondition(),
            {jsonIDs(ids)}, [&](SQLiteConnection::Statement& r) { out.push_back(r.int64(0)); }, false);
    // The statement has no ORDER BY, so the ascending order is made here.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace qm
