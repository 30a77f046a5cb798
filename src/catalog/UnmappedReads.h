#pragma once
// Work that reads every page of the catalog once (the full-text load, the
// index builds and the device's totals at the end of a first scan) reads
// through the page cache instead of the file's memory mapping for as long
// as this lives. Each mapped page it touches stays resident in this process
// until the mapping goes: at 1,000,000 items the end of a first scan held
// the whole 256 MB mapping, to read each page once (a peak of 530 MB in
// all). Through the page cache it holds only the cache (a peak of 280 MB),
// in the same time.
#include "ScopedPragma.h"

namespace qm {

class UnmappedReads : public ScopedPragma {
public:
    explicit UnmappedReads(SQLiteConnection& c) : ScopedPragma(c, "mmap_size", 0) {}
};

} // namespace qm
