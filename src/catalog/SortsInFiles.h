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
#include "ScopedPragma.h"

namespace qm {

class SortsInFiles : public ScopedPragma {
public:
    // 1 is FILE.
    explicit SortsInFiles(SQLiteConnection& c) : ScopedPragma(c, "temp_store", 1) {}
};

} // namespace qm
