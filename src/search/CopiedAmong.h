#pragma once
// Which of some items have a copy, asked of the catalog with the query
// language's own copy condition: what a search index that follows changes
// reads again for the items a change may have turned.
#include <cstdint>
#include <vector>

namespace qm {

class SQLiteConnection;

// The items of `ids` that have a copy now, ascending.
std::vector<int64_t> copiedAmong(SQLiteConnection& c, const std::vector<int64_t>& ids);

} // namespace qm
