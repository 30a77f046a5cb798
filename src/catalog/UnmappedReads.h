#pragma once
// Work that reads every page of the catalog once (the full-text load, the
// index builds and the device's totals at the end of a first scan) reads
// through the page cache instead of the file's memory mapping for as long
// as this lives. Each mapped page it touches stays resident in this process
// until the mapping goes: at 1,000,000 items the end of a first scan held
// the whole 256 MB mapping, to read each page once (a peak of 530 MB in
// all). Through the page cache it holds only the cache (a peak of 280 MB),
// in the same time.
#include "SQLiteConnection.h"

namespace qm {

class UnmappedReads {
public:
    explicit UnmappedReads(SQLiteConnection& c)
        : c_(c), bytes_(c.scalarInt(QStringLiteral("PRAGMA mmap_size")))
    {
        c_.exec(QStringLiteral("PRAGMA mmap_size=0"));
    }
    ~UnmappedReads()
    {
        try {
            c_.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(bytes_));
        } catch (...) {
        }
    }
    UnmappedReads(const UnmappedReads&) = delete;
    UnmappedReads& operator=(const UnmappedReads&) = delete;

private:
    SQLiteConnection& c_;
    const int64_t bytes_;
};

} // namespace qm
