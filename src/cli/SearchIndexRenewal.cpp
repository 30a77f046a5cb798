#include "SearchIndexRenewal.h"

#include "AcceleratorIndexFile.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "FreedMemory.h"
#include "SearchAccelerator.h"
#include "SearchIndexChanges.h"
#include "SearchIndexDelta.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace qm::cli {

namespace {

// Each round builds the file for the stamp the catalog had when it began; a
// catalog that keeps changing meanwhile has a writer that starts a renewer
// of its own when it is done.
constexpr int kMostRounds = 4;

QByteArray currentStamp(CatalogStore& store)
{
    return store.searchQ().sync([](SQLiteConnection& c) { return CatalogStore::searchStampOn(c); });
}

// Detached from this process: a session of its own, /dev/null for its
// standard files and none of this process's other files (its catalog
// folder lock above all), the root folder as its working folder (the
// command's may be on a drive that is to be ejected next), the signals this
// process ignores back to their defaults. Nobody waits for it.
void spawnRenewer(const QString& catalogFolder)
{
    QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    QByteArray argument(renewerArgument);
    QByteArray folder = QFile::encodeName(catalogFolder);
    char* argv[] = {program.data(), argument.data(), folder.data(), nullptr};

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    posix_spawn_file_actions_addchdir_np(&files, "/");
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // The running executable even when its file was replaced since; by its
    // path where /proc is not there.
    if (posix_spawn(&pid, "/proc/self/exe", &files, &attributes, argv, environ) != 0)
        posix_spawn(&pid, program.constData(), &files, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
}

// Nice 10 (or lower still, when it already ran lower) and the idle I/O
// class, on the calling thread before any other starts: threads take both
// over from the one that starts them. Refused only means it runs as it was.
void lowerPriority()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || nice < 10)
        ::setpriority(PRIO_PROCESS, 0, 10);
#ifdef SYS_ioprio_set
    constexpr int kWhoProcess = 1;
    constexpr int kClassIdle = 3;
    constexpr int kClassShift = 13;
    ::syscall(SYS_ioprio_set, kWhoProcess, 0, kClassIdle << kClassShift);
#endif
}

} // namespace

void SearchIndexRenewal::check(CatalogStore& store)
{
    catalogFolder_.clear();
    if (store.isReadOnly() || !Defaults::shared().boolean(SearchAccelerator::settingKey, true))
        return;
    try {
        const QByteArray stamp = currentStamp(store);
        if (stamp.isEmpty() || servedSearchStamp(store.url()) == stamp)
            return;
        // The changes file serves at once; the renewer still folds the
        // changes into a new index file in the background, so that the
        // changes file stays small.
        if (changes_)
            changes_->write(stamp);
    } catch (const std::exception&) {
        return;
    }
    catalogFolder_ = store.directory();
}

void SearchIndexRenewal::follow(CatalogStore& store)
{
    if (!store.isReadOnly() && Defaults::shared().boolean(SearchAccelerator::settingKey, true))
        changes_ = std::make_unique<SearchIndexChanges>(store);
}

SearchIndexRenewal::SearchIndexRenewal() = default;

SearchIndexRenewal::~SearchIndexRenewal()
{
    if (!catalogFolder_.isEmpty())
        spawnRenewer(catalogFolder_);
}

int renewSearchIndex(const QString& catalogFolder)
{
    lowerPriority();
    FreedMemory::mapBlocksFrom(8 << 20);
    // Taken before the catalog opens and held until it has closed again
    // (the process ends with it held): while it is held, the catalog's log
    // is in use (CatalogStore::renewerLockName).
    const QByteArray lockPath = QFile::encodeName(QDir(catalogFolder).filePath(CatalogStore::renewerLockName));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        return 1;
    while (::flock(lock, LOCK_EX) != 0)
        if (errno != EINTR)
            return 1;
    try {
        CatalogStore store(catalogFolder, CatalogStore::OpenMode::readOnly);
        const QString indexPath = AcceleratorIndexFile::pathBeside(store.url());
        for (int round = 0; round < kMostRounds; ++round) {
            const QByteArray stamp = currentStamp(store);
            if (stamp.isEmpty() || AcceleratorIndexFile::stampOf(indexPath) == stamp)
                return 0;
            SearchAccelerator::writeFile(store.url());
        }
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}

} // namespace qm::cli
