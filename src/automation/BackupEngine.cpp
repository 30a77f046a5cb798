/*
 * Builds a backup in a temporary folder inside the destination and gives it its final name only
 * once it is complete. Databases are copied with VACUUM INTO and each copy is checked, the
 * thumbnail and vector folders are copied as they are, and the databases may then be compressed;
 * everything is synced before the rename. A stop is polled between steps and also watched on the
 * open database connections, and it surfaces as BackupStopped. Until the rename, any exception
 * removes the temporary folder on the way out. The remaining functions check, unpack, list and
 * prune backups by path.
 */
#include "BackupEngine.h"

#include "BackupError.h"
#include "BackupPolicy.h"
#include "CatalogDamage.h"
#include "CatalogIntegrity.h"
#include "CatalogStore.h"
#include "DBQueue.h"
#include "DiskSpace.h"
#include "FileSizes.h"
#include "LzfseStream.h"
#include "SQLiteConnection.h"
#include "SmallPageCache.h"
#include "StopRequest.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qm::BackupEngine {

namespace {

// Backups of one second beyond this many are refused rather than searched for a name.
constexpr int maxNamesPerSecond = 9;

fs::path toPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Reads errno, so it has to be called straight after the failed call, before anything else can
// change the value.
[[noreturn]] void raiseErrno(const char* what, const fs::path& path)
{
    throw fs::filesystem_error(what, path, std::error_code(errno, std::system_category()));
}

// Sole owner of a descriptor. Copying is deleted because two owners would close the same number
// twice, and by the second time it could belong to another file.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

Fd openOrRaise(const fs::path& path, int flags, const char* what)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        raiseErrno(what, path);
    // Needs no copy or move constructor: the value is built directly in the caller's object.
    return Fd(fd);
}

void throwIfStopped(const StopRequest* stop)
{
    if (stop && stop->requested())
        throw BackupStopped();
}

// Runs a step that reads or writes a database; the interrupt a stop makes
// in it raises as the stop it is.
template <class Step>
void stoppable(const StopRequest* stop, Step&& step)
{
    try {
        step();
    } catch (const SQLiteError& e) {
        // An interrupt that nobody asked for is passed on as the error it is, and not reported as
        // a stop.
        if (e.isInterrupt() && stop && stop->requested())
            throw BackupStopped();
        throw;
    }
}

LzfseStream::Reader readerOf(const Fd& fd, const fs::path& path, const StopRequest* stop = nullptr)
{
    // Captures fd and path by reference, so both must outlive the reader; the callers keep them as
    // locals until the codec returns. The stop is looked at once per buffer, which lets a long
    // compression end partway. A result of 0 is the end of the file.
    return [&fd, &path, stop](char* buffer, int64_t capacity) -> int64_t {
        throwIfStopped(stop);
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, size_t(capacity));
            if (n >= 0)
                return n;
            if (errno != EINTR)
                raiseErrno("Could not read", path);
        }
    };
}

LzfseStream::Writer writerOf(const Fd& fd, const fs::path& path)
{
    return [&fd, &path](const char* data, int64_t size) {
        while (size > 0) {
            // A write may take only part of the data: if 10 bytes are offered and 4 accepted, the
            // pointer moves on by 4 and the loop offers the other 6. A result of 0 is raised as an
            // error, since retrying it could loop forever.
            const ssize_t n = ::write(fd.get(), data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                raiseErrno("Could not write", path);
            data += n;
            size -= n;
        }
    };
}

QString hostName()
{
    // The array starts zeroed and one byte is held back from the call, so a name cut short still
    // ends in a zero.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

// ".Quillmarsh-Backup-partial-{host}-{pid}-XXXXXX": the host and process
// that write it, so a later backup can tell a temporary left by a process
// that ended from one still being written.
QString partialTemplate()
{
    return partialPrefix + hostName() + u'-' + QString::number(::getpid()) + QStringLiteral("-XXXXXX");
}

bool isStalePartial(const QString& name, const QString& host)
{
    if (!name.startsWith(partialPrefix) || name.size() < partialPrefix.size() + 7)
        return false;
    // The 7 is the dash plus the six characters mkdtemp fills in. With "box-two-4321-ab12Cd" after
    // the prefix, this leaves "box-two-4321", and the last dash splits it into host "box-two" and
    // pid 4321, so dashes in the host name do no harm. The host must match because a pid means
    // nothing on another machine.
    const QString middle = name.mid(partialPrefix.size(), name.size() - partialPrefix.size() - 7);
    const qsizetype dash = middle.lastIndexOf(u'-');
    if (dash < 0 || middle.left(dash) != host)
        return false;
    bool ok = false;
    const qint64 pid = middle.mid(dash + 1).toLongLong(&ok);
    if (!ok || pid <= 0 || pid == ::getpid())
        return false;
    // Signal 0 delivers nothing and only tests whether the process exists. ESRCH alone proves that
    // it is gone; EPERM means it runs under another user, so its folder is kept.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void removeStalePartials(const fs::path& into)
{
    const QString host = hostName();
    std::error_code ec;
    for (fs::directory_iterator it(into, ec), end; !ec && it != end; it.increment(ec)) {
        if (isStalePartial(fromPath(it->path().filename()), host)) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

// Removes the temporary folder of a backup that did not reach its rename.
class PartialFolder {
public:
    explicit PartialFolder(fs::path path) : path_(std::move(path)) {}
    ~PartialFolder()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    PartialFolder(const PartialFolder&) = delete;
    PartialFolder& operator=(const PartialFolder&) = delete;
    const fs::path& path() const { return path_; }
    // Called once the rename has succeeded; the empty path then makes the destructor do nothing.
    void release() { path_.clear(); }

private:
    fs::path path_;
};

void syncOne(const fs::path& path, bool directory)
{
    const Fd fd = openOrRaise(path, O_RDONLY | (directory ? O_DIRECTORY : 0), "Could not open to sync");
    if (::fsync(fd.get()) != 0)
        raiseErrno("Could not sync", path);
}

// Every file and folder of the backup on disk before its name says it is
// complete.
void syncTree(const fs::path& root)
{
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        // Looks at the entry itself and does not follow links: a copied symlink may point outside
        // the backup or to nothing, and it is skipped here.
        const fs::file_status st = it->symlink_status();
        if (fs::is_regular_file(st) || fs::is_directory(st))
            syncOne(it->path(), fs::is_directory(st));
    }
    // The iterator yields what is inside the root but not the root itself, whose own entries need
    // syncing too.
    syncOne(root, true);
}

bool exists(const std::optional<QString>& folder)
{
    std::error_code ec;
    return folder && !folder->isEmpty() && fs::is_directory(toPath(*folder), ec);
}

void copyFolder(const QString& from, const fs::path& to)
{
    std::error_code ignored; // an incomplete copy leaves the backup usable
    fs::copy(toPath(from), to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ignored);
}

QStringList entryNames(const QString& folder)
{
    QStringList names;
    std::error_code ec;
    // An error ends the loop with the names gathered so far, so a missing folder gives an empty
    // list and no exception.
    for (fs::directory_iterator it(toPath(folder), ec), end; !ec && it != end; it.increment(ec))
        names << fromPath(it->path().filename());
    return names;
}

// The live catalog's copy at `copy`: the catalog checked first, copied, and
// the copy checked. A damaged catalog is copied with its damage, or not at
// all, and the user hears of it in words, with the backup that can replace
// it, not in the copy's SQL.
void copyCatalog(CatalogStore& store, const QString& copy, const Defaults& defaults, StopRequest* stop)
{
    try {
        store.writer().sync([stop](SQLiteConnection& c) {
            const StopRequest::Watch watch(stop, c);
            const SmallPageCache small(c);
            watch.stopNow();
            checkCatalogIntegrity(c);
        });
        store.vacuumInto(copy, stop);
    } catch (const SQLiteError& e) {
        // Errors other than damage go on unchanged, which lets the enclosing stoppable() recognise
        // an interrupt.
        if (!CatalogDamage::isDamage(e.message()))
            throw;
        throw BackupError(QStringLiteral("No backup was made. ") +
                          CatalogDamage::text(store.directory(), CatalogDamage::File::catalog, e.message(), defaults));
    }
    // Kept outside the try, so a problem found in the copy is not reported as damage to the live
    // catalog.
    verify(copy, stop);
}

} // namespace

BackupResult makeBackup(CatalogStore& store, const QString& destination, const QStringList& extraSQLiteFiles,
                        const std::optional<QString>& thumbnailsDirectory,
                        const std::optional<QString>& vectorsDirectory, bool compress, const QDateTime& date,
                        const Defaults& defaults, const std::function<void(const QString&)>& beforeRename,
                        StopRequest* stop)
{
    throwIfStopped(stop);
    const fs::path into = toPath(destination);
    std::error_code ec;
    if (destination.isEmpty() || !fs::is_directory(into, ec))
        throw BackupError(QStringLiteral("Backup destination is not available: ") + destination);
    // Two backups in one second (a manual one meeting an automatic one) are
    // both kept: the later one takes the next free numbered name.
    const QString baseName = BackupPolicy::timestampedName(date);
    const auto nameAt = [&](int n) {
        return into / toPath(n == 1 ? baseName : baseName + QStringLiteral("-%1").arg(n));
    };

    // Sizes are counted uncompressed even when compress is set, because the plain copies are
    // written first and each is deleted only after its compressed file exists.
    int64_t estimate = FileSizes::fileSize(store.url());
    if (exists(thumbnailsDirectory))
        estimate += FileSizes::directorySize(*thumbnailsDirectory);
    if (exists(vectorsDirectory))
        estimate += FileSizes::directorySize(*vectorsDirectory);
    if (const auto low = DiskSpace::check(destination, estimate, defaults))
        throw BackupError(QStringLiteral("Not enough free space for this backup. ") + low->message());

    removeStalePartials(into);
    // mkdtemp writes the chosen characters into this string, so it must be modifiable and
    // afterwards holds the real path. The folder is made inside the destination so that the final
    // rename stays within one directory.
    std::string pattern = (into / toPath(partialTemplate())).native();
    if (!::mkdtemp(pattern.data()))
        raiseErrno("Could not create the backup folder", pattern);
    PartialFolder partial{fs::path(pattern)};
    const QString folder = fromPath(partial.path());
    const auto at = [&](const QString& name) { return folder + u'/' + name; };

    const QString catalogName = QStringLiteral("catalog.sqlite");
    stoppable(stop, [&] { copyCatalog(store, at(catalogName), defaults, stop); });
    QStringList databases{catalogName};
    for (const QString& extra : extraSQLiteFiles) {
        if (!QFileInfo::exists(extra))
            continue;
        const QString name = QFileInfo(extra).fileName();
        stoppable(stop, [&] {
            vacuumInto(extra, at(name), stop);
            // Restored unchecked, a damaged copy would stop the next start.
            quickCheck(at(name), stop);
        });
        databases << name;
    }
    throwIfStopped(stop);
    if (exists(thumbnailsDirectory))
        copyFolder(*thumbnailsDirectory, partial.path() / "Thumbnails");
    throwIfStopped(stop);
    if (exists(vectorsDirectory))
        copyFolder(*vectorsDirectory, partial.path() / "Vectors");
    if (compress) {
        // Goes through the databases actually copied; extras that were missing never entered the
        // list. The two copied folders stay uncompressed.
        for (const QString& name : databases) {
            compressFile(at(name), at(name + QStringLiteral(".lzfse")), stop);
            fs::remove(toPath(at(name))); // raises
        }
    }

    throwIfStopped(stop);
    syncTree(partial.path());
    // The callback gets the path of the temporary folder, and an exception from it discards the
    // backup.
    if (beforeRename)
        beforeRename(folder);
    // The last moment a stop is heard: past the rename the backup is made.
    throwIfStopped(stop);
    fs::path finalPath = nameAt(1);
    // Tries the plain name, then "-2" up to "-9", and raises if the ninth is taken too.
    // RENAME_NOREPLACE makes the test and the move one step, so a backup that appears in between
    // gives EEXIST and is not replaced.
    for (int n = 1;; finalPath = nameAt(++n)) {
        if (::renameat2(AT_FDCWD, partial.path().c_str(), AT_FDCWD, finalPath.c_str(), RENAME_NOREPLACE) == 0)
            break;
        if (errno != EEXIST || n >= maxNamesPerSecond)
            raiseErrno("Could not move the backup into place", finalPath);
    }
    partial.release();
    // The new name lives in the destination folder; a failed sync of it
    // cannot undo the backup, and the folder itself is complete.
    try {
        syncOne(into, true);
    } catch (const fs::filesystem_error&) {
    }

    const QString finalFolder = fromPath(finalPath);
    return BackupResult{finalFolder, directorySize(finalFolder), compress};
}

void vacuumInto(const QString& source, const QString& destination, StopRequest* stop)
{
    // VACUUM INTO refuses a destination that already exists with content.
    QFile::remove(destination);
    SQLiteConnection db(source, false);
    // Declared after db so that it is destroyed first, while the connection is still open.
    const StopRequest::Watch watch(stop, db);
    QString quoted = destination;
    // The path goes into the SQL as a literal, so quotes are doubled: /a/it's becomes '/a/it''s'.
    quoted.replace(u'\'', QStringLiteral("''"));
    db.exec(QStringLiteral("VACUUM INTO '") + quoted + u'\'');
}

void quickCheck(const QString& path, StopRequest* stop)
{
    SQLiteConnection db(path, true);
    const StopRequest::Watch watch(stop, db);
    const QString first = firstIntegrityProblem(db);
    if (first != QLatin1String("ok"))
        throw BackupError(QStringLiteral("The backup failed its integrity check: ") + first);
}

// Returns the schema version of a sound catalog. Older versions pass and newer ones are refused;
// the items table is looked for because any healthy SQLite file would get through the integrity
// check.
int verify(const QString& path, StopRequest* stop)
{
    quickCheck(path, stop);
    SQLiteConnection db(path, true);
    const int64_t version = db.scalarInt(QStringLiteral("PRAGMA user_version"));
    if (version > CatalogStore::schemaVersion)
        throw BackupError(QStringLiteral("The backup was made by a newer version of Quillmarsh."));
    if (db.scalarInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='items'")) != 1)
        throw BackupError(QStringLiteral("The file is not a Quillmarsh catalog."));
    return int(version);
}

void compressFile(const QString& source, const QString& destination, const StopRequest* stop)
{
    const fs::path from = toPath(source);
    const fs::path to = toPath(destination);
    std::error_code ignored;
    // Removing the old file first means a symlink or a second hard link at that name is not
    // written through; if the removal fails, O_TRUNC still empties the file.
    fs::remove(to, ignored);
    const Fd out = openOrRaise(to, O_WRONLY | O_CREAT | O_TRUNC, "Could not create");
    const Fd in = openOrRaise(from, O_RDONLY, "Could not open");
    LzfseStream::encode(readerOf(in, from, stop), writerOf(out, to));
}

void decompressFile(const QString& source, const QString& destination)
{
    const fs::path from = toPath(source);
    const fs::path to = toPath(destination);
    std::error_code ignored;
    fs::remove(to, ignored);
    const Fd out = openOrRaise(to, O_WRONLY | O_CREAT | O_TRUNC, "Could not create");
    const Fd in = openOrRaise(from, O_RDONLY, "Could not open");
    // No stop is handed to the reader, so unpacking runs until it finishes or fails.
    LzfseStream::decode(readerOf(in, from), writerOf(out, to));
}

int64_t directorySize(const QString& folder)
{
    return FileSizes::directorySize(folder);
}

QStringList listBackups(const QString& folder)
{
    QStringList names;
    for (const QString& name : entryNames(folder))
        if (name.startsWith(BackupPolicy::prefix))
            names << name;
    // Descending text order. Of two backups from the same second, the numbered name is longer with
    // the same start, so it comes before the plain one.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return b < a; });
    QStringList out;
    for (const QString& name : names)
        out << folder + u'/' + name;
    return out;
}

void prune(const QString& directory, int64_t keep)
{
    // The policy picks from bare names, so the directory is put back in front of each. A folder
    // that cannot be removed is skipped and the rest are still tried.
    for (const QString& name : BackupPolicy::pruneCandidates(entryNames(directory), keep)) {
        std::error_code ignored;
        fs::remove_all(toPath(directory + u'/' + name), ignored);
    }
}

} // namespace qm::BackupEngine
