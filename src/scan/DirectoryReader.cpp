#include "DirectoryReader.h"

#include "FileNames.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qm::DirectoryReader {

namespace {

int openFolder(const QByteArray& path, bool followLast)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME;
    if (!followLast)
        flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::open(path.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    // O_NOATIME is refused for folders we do not own.
    if (fd < 0 && errno == EPERM) {
        flags &= ~O_NOATIME;
        do {
            fd = ::open(path.constData(), flags);
        } while (fd < 0 && errno == EINTR);
    }
    return fd;
}

std::optional<QDateTime> toDate(const struct statx_timestamp& t)
{
    const qint64 ms = qint64(t.tv_sec) * 1000 + qint64(t.tv_nsec / 1000000);
    // QTimeZone::utc() makes a new zone on every call; every entry has two
    // dates, so the zone is made once and shared.
    static const QTimeZone utc = QTimeZone::utc();
    return QDateTime::fromMSecsSinceEpoch(ms, utc);
}

// Entries a thread takes at least when a listing is read on several.
constexpr qsizetype kEntriesPerThread = 1024;

// The name and details of one listed entry, read relative to the open folder.
void readDetails(int fd, DirEntry& e)
{
    const char* n = e.nativeName.constData();
    e.name = FileNames::fromNative(n, size_t(e.nativeName.size()));
    struct statx sx {};
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO;
    if (::statx(fd, n, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) == 0) {
        e.statOK = true;
        e.isSymlink = S_ISLNK(sx.stx_mode);
        e.isDir = S_ISDIR(sx.stx_mode);
        e.isSpecial = !S_ISREG(sx.stx_mode) && !e.isDir && !e.isSymlink;
        e.size = (sx.stx_mask & STATX_SIZE) ? int64_t(sx.stx_size) : 0;
        if (sx.stx_mask & STATX_MTIME)
            e.modified = toDate(sx.stx_mtime);
        // A birth time of zero is a file system's way of not knowing it.
        if ((sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0))
            e.created = toDate(sx.stx_btime);
        e.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        e.ino = sx.stx_ino;
    } else {
        e.statError = errno;
    }
}

} // namespace

DirListing list(const QByteArray& nativePath, bool includeHidden, bool followLast, int threads)
{
    DirListing out;
    const int fd = openFolder(nativePath, followLast);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        out.error = errno;
        ::close(fd);
        return out;
    }
    for (;;) {
        errno = 0;
        const struct dirent* d = ::readdir(dir);
        if (d == nullptr) {
            if (errno != 0) {
                // A listing cut short says nothing reliable about the folder.
                out.error = errno;
                out.entries.clear();
            }
            break;
        }
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        if (n[0] == '.' && !includeHidden)
            continue;
        DirEntry e;
        e.nativeName = QByteArray(n, qsizetype(std::strlen(n)));
        out.entries.append(std::move(e));
    }
    // The details of a large folder's entries are read in slices on several
    // threads: a folder of tens of thousands of files would otherwise hold
    // up the whole walk while one thread reads them.
    const qsizetype count = out.entries.size();
    const int workers = int(std::clamp<qsizetype>(count / kEntriesPerThread, 1, std::max(1, threads)));
    DirEntry* const entries = out.entries.data();
    const auto readSlice = [&](int k) {
        for (qsizetype i = count * k / workers; i < count * (k + 1) / workers; ++i)
            readDetails(fd, entries[i]);
    };
    std::vector<std::thread> helpers;
    for (int k = 1; k < workers; ++k) {
        try {
            helpers.emplace_back(readSlice, k);
        } catch (const std::system_error&) {
            readSlice(k); // no thread to be had: this one reads the slice
        }
    }
    readSlice(0);
    for (std::thread& t : helpers)
        t.join();
    ::closedir(dir);
    return out;
}

QString errorText(int error)
{
    char buffer[256];
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

bool isPackageExtension(const QString& lowerExt)
{
    // The bundle types macOS file systems commonly carry, lower-case.
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        for (const char* e : {"app", "bundle", "framework", "plugin", "kext", "pkg", "mpkg", "rtfd", "pages",
                              "numbers", "key", "photoslibrary", "photolibrary", "aplibrary", "sparsebundle",
                              "fcpbundle", "logicx", "band", "imovielibrary", "tvlibrary", "musiclibrary",
                              "xcodeproj", "xcworkspace", "playground", "prefpane", "qlgenerator", "mdimporter",
                              "saver", "appex", "xpc", "dsym", "wdgt", "scptd"})
            set.insert(QString::fromLatin1(e));
        return set;
    }();
    return !lowerExt.isEmpty() && extensions.contains(lowerExt);
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot + 1).toLower();
}

bool containsEntry(const QByteArray& folderNativePath, const QByteArray& child)
{
    const QByteArray path = folderNativePath + '/' + child;
    struct stat st {};
    return ::fstatat(AT_FDCWD, path.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

uint64_t deviceOf(const QByteArray& nativePath)
{
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0)
        return 0;
    return uint64_t(st.st_dev);
}

bool isGoneError(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

bool isGone(const QByteArray& nativePath)
{
    struct stat st {};
    return ::lstat(nativePath.constData(), &st) != 0 && isGoneError(errno);
}

DirEntry entry(const QByteArray& folderNativePath, const QByteArray& nativeName)
{
    DirEntry e;
    e.nativeName = nativeName;
    const int fd = openFolder(folderNativePath.isEmpty() ? QByteArray("/") : folderNativePath, true);
    if (fd < 0) {
        e.name = FileNames::fromNative(nativeName.constData(), size_t(nativeName.size()));
        e.statError = errno;
        return e;
    }
    readDetails(fd, e);
    ::close(fd);
    return e;
}

} // namespace qm::DirectoryReader
