#pragma once
// A VFS that is the default one in all but one thing: the temporary files
// SQLite makes without a name (the runs a large sort writes out, when the
// connection keeps temporary storage in files) go into one folder, instead
// of the system's temporary folder (SQLITE_TMPDIR, TMPDIR, /var/tmp or
// /tmp), which on many machines is a small file system held in memory. The
// catalog's writer uses it with the catalog's own folder, which has room
// for the catalog and so for a sort of its rows.
//
// Such a file is removed as soon as it is open, as SQLite's own are, so a
// process that is killed leaves nothing behind. Every other file goes to
// the default VFS unchanged, and no call on an open file passes through
// here.
//
// Registered under a name of its own while this lives; every connection
// opened with that name must be closed before it ends.
#include <QByteArray>
#include <QString>

#include <memory>

struct sqlite3_file;
struct sqlite3_vfs;

namespace qm {

class TempFolderVfs {
public:
    explicit TempFolderVfs(const QString& folder);
    ~TempFolderVfs();
    TempFolderVfs(const TempFolderVfs&) = delete;
    TempFolderVfs& operator=(const TempFolderVfs&) = delete;

    // For SQLiteConnection's `vfs`.
    const char* name() const;

    // The leading part of every temporary file's name, for tests.
    static const char* const filePrefix;

private:
    struct State;
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags);
    std::unique_ptr<State> state_;
};

} // namespace qm
