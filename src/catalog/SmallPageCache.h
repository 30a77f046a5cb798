#pragma once
// Work that reads the whole catalog once (an integrity check, a copy made
// with VACUUM INTO) fills the connection's page cache to its limit with
// pages nobody reads again, and VACUUM INTO gives the new file a cache as
// large as the connection's, which the copy fills with pages written
// while it runs: a backup of a catalog of a million items held over 300 MB
// at once in those two caches. The end of a first scan reads the items
// table once for its full-text load and once per index it builds, and
// each build's sort keeps as many keys in memory as the cache may hold
// before it writes a run out (SortsInFiles.h): with a small cache the end
// of a first scan of 1,000,000 files peaked at 220 MB instead of 275 MB,
// and took no longer. While one of these lives, the connection's cache is
// small; the limit it had comes back after, and what the small one held is
// let go.
#include "ScopedPragma.h"

#include <cstdint>

namespace qm {

class SmallPageCache : public ScopedPragma {
public:
    static constexpr int64_t kibibytes = 8192;
    // A negative cache size is in kibibytes.
    explicit SmallPageCache(SQLiteConnection& c) : ScopedPragma(c, "cache_size", -kibibytes), c_(c) {}
    ~SmallPageCache();

private:
    SQLiteConnection& c_;
};

} // namespace qm
