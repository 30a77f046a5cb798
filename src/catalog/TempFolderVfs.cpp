#include "TempFolderVfs.h"

#include "SQLiteConnection.h"

#include <QFile>

#include <sqlite3.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace qm {

const char* const TempFolderVfs::filePrefix = "catalog.temp-";

namespace {

std::atomic<uint64_t> registrations{0};
std::atomic<uint64_t> temporaries{0};
// Names a stale file of a killed process takes (it ended between creating
// and removing one) are skipped; past this many the open fails. A number
// drawn once per process keeps a later process with the same id off them.
constexpr int kNameTries = 8;
const uint64_t drawn = [] {
    std::random_device device;
    return (uint64_t(device()) << 32) ^ uint64_t(device());
}();

} // namespace

struct TempFolderVfs::State {
    sqlite3_vfs vfs{};
    sqlite3_vfs* base = nullptr;
    QByteArray folder;
    QByteArray name;
    int nameBytes = 0;
};

// The unnamed file's name is written behind the default VFS's own part of
// the file object, which SQLite allocates at our szOsFile: it lives exactly
// as long as the open file that may refer to it. Like SQLite's own names of
// temporary files it ends in two zero bytes (an empty list of parameters).
int TempFolderVfs::open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    const auto* state = static_cast<const State*>(vfs->pAppData);
    if (name)
        return state->base->xOpen(state->base, name, file, flags, outFlags);
    char* own = reinterpret_cast<char*>(file) + state->base->szOsFile;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::snprintf(own, size_t(state->nameBytes), "%s/%s%ld-%016llx-%llu", state->folder.constData(),
                      TempFolderVfs::filePrefix, long(::getpid()), static_cast<unsigned long long>(drawn),
                      static_cast<unsigned long long>(temporaries.fetch_add(1)));
        own[std::strlen(own) + 1] = '\0';
        // Made anew and removed at once. A name that is taken is not
        // refused: SQLite opens the file there read-only instead (and
        // removes it), which no sort can write to, so the next name is tried.
        int opened = 0;
        const int rc = state->base->xOpen(state->base, own, file,
                                          flags | SQLITE_OPEN_DELETEONCLOSE | SQLITE_OPEN_EXCLUSIVE
                                              | SQLITE_OPEN_CREATE,
                                          &opened);
        if (rc == SQLITE_OK && (opened & SQLITE_OPEN_READONLY)) {
            file->pMethods->xClose(file);
            continue;
        }
        if (rc != SQLITE_CANTOPEN || attempt + 1 == kNameTries) {
            if (outFlags)
                *outFlags = opened;
            return rc;
        }
    }
    return SQLITE_CANTOPEN;
}

TempFolderVfs::TempFolderVfs(const QString& folder) : state_(std::make_unique<State>())
{
    State& s = *state_;
    SQLiteConnection::configureOnce();
    s.base = sqlite3_vfs_find(nullptr);
    if (!s.base)
        throw std::runtime_error("SQLite has no default VFS");
    s.folder = QFile::encodeName(folder);
    s.name = "quillmarsh-temp-folder-" + QByteArray::number(qulonglong(registrations.fetch_add(1)));
    // Folder, slash, prefix, a process id, a dash, the drawn number in hex,
    // a dash, a 64-bit counter, and the two zero bytes.
    s.nameBytes = int(s.folder.size()) + 1 + int(std::strlen(filePrefix)) + 20 + 1 + 16 + 1 + 20 + 2;
    s.vfs = *s.base;
    s.vfs.pNext = nullptr;
    s.vfs.zName = s.name.constData();
    s.vfs.pAppData = &s;
    s.vfs.szOsFile = s.base->szOsFile + s.nameBytes;
    s.vfs.xOpen = &TempFolderVfs::open;
    if (sqlite3_vfs_register(&s.vfs, 0) != SQLITE_OK)
        throw std::runtime_error("could not register a VFS for temporary files");
}

TempFolderVfs::~TempFolderVfs()
{
    sqlite3_vfs_unregister(&state_->vfs);
}

const char* TempFolderVfs::name() const
{
    return state_->name.constData();
}

} // namespace qm
