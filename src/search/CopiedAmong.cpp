#include "CopiedAmong.h"

#include "Compiler.h"
#include "SQLiteConnection.h"

#include <algorithm>

namespace qm {

std::vector<int64_t> copiedAmong(SQLiteConnection& c, const std::vector<int64_t>& ids)
{
    std::vector<int64_t> out;
    if (ids.empty())
        return out;
    QString json = QStringLiteral("[");
    for (size_t k = 0; k < ids.size(); ++k) {
        if (k)
            json += QLatin1Char(',');
        json += QString::number(ids[k]);
    }
    json += QLatin1Char(']');
    c.query(QStringLiteral("SELECT i.id FROM items i WHERE i.id IN (SELECT value FROM json_each(?)) AND ")
                + Compiler::copyCondition(),
            {json}, [&](SQLiteConnection::Statement& r) { out.push_back(r.int64(0)); }, false);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace qm
