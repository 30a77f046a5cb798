#pragma once
// The writer keeps its temporary storage in memory: the statement journals
// of its batches never touch a disk. A sort then never writes its runs out
// either, and building an index holds every key of the table in memory at
// once: at 10,000,000 items a first scan ended at a peak of 848 MB. While
// one of these lives, temporary storage is in files, and a sort holds about
// the page cache's size of keys before it writes a run to a file (in the
// catalog's folder: TempFolderVfs.h).
//
// The setting cannot change inside a transaction: one lives outside.
#include "SQLiteConnection.h"

namespace qm {

class SortsInFiles {
public:
    explicit SortsInFiles(SQLiteConnection& c) : c_(c), was_(c.scalarInt(QStringLiteral("PRAGMA temp_store")))
    {
        c_.exec(QStringLiteral("PRAGMA temp_store=FILE"));
    }
    ~SortsInFiles()
    {
        try {
            c_.exec(QStringLiteral("PRAGMA temp_store=%1").arg(was_));
        } catch (...) {
            // A pragma that sets a number does not fail on a sound connection.
        }
    }
    SortsInFiles(const SortsInFiles&) = delete;
    SortsInFiles& operator=(const SortsInFiles&) = delete;

private:
    SQLiteConnection& c_;
    const int64_t was_;
};

} // namespace qm
