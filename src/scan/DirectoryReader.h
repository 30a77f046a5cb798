#pragma once
// One folder listing the way the walk needs it on Linux: readdir for the
// names and one statx per entry, relative to the open folder, for type,
// size, dates, device and inode. Nothing is followed: a symbolic link is
// reported as a link, and automount points are not triggered. Only the
// folder itself is opened (read-only, without updating its access time
// where the kernel lets us); no entry is opened.
//
// Names are kept as the kernel's bytes for every later access and turned
// into catalog text by the FileNames rule, so a name that is not UTF-8 is
// listed, stored and found again like any other.
//
// Packages do not exist here, but the volumes we catalogue often come from
// Macs, whose bundles are folders with known extensions; those folders count
// as packages.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

struct DirEntry {
    QByteArray nativeName;
    QString name;
    bool statOK = false; // false: the values below are absent
    int statError = 0;   // errno of the failed details read
    bool isDir = false;
    bool isSymlink = false;
    // A FIFO, socket or device node: catalogued by these details alone and
    // never opened, since reading one can block for ever or never end.
    bool isSpecial = false;
    int64_t size = 0;
    std::optional<QDateTime> modified;
    std::optional<QDateTime> created; // where the file system keeps a birth time
    uint64_t dev = 0;
    uint64_t ino = 0;
};

struct DirListing {
    int error = 0; // errno of a failed open or read; entries are then empty
    QList<DirEntry> entries;
};

namespace DirectoryReader {

// Lists `nativePath` in the kernel's order, leaving out "." and "..", and
// names starting with "." unless `includeHidden`. `followLast` opens a final
// symbolic link (only the scan's own start folder is opened that way). The
// entries' details of a large folder are read on up to `threads` threads.
DirListing list(const QByteArray& nativePath, bool includeHidden, bool followLast, int threads = 1);

// The text of an errno as the system words it ("Permission denied").
QString errorText(int error);

// Folder extensions that macOS presents as one document or application.
bool isPackageExtension(const QString& lowerExt);

// The extension of a name as the walk records it: what follows the last
// ".", lower-cased; nothing for a name that starts with its only dot.
QString extensionOf(const QString& name);

// Whether something named `child` exists inside the folder (links not
// followed), without opening anything.
bool containsEntry(const QByteArray& folderNativePath, const QByteArray& child);

// Device number of a path (following links); 0 when it cannot be read.
uint64_t deviceOf(const QByteArray& nativePath);

// Whether a failed read means the entry is no longer there (it, or a folder
// on its way, was removed or replaced by a file).
bool isGoneError(int error);
// Whether the entry itself (a link is not followed) is no longer there.
bool isGone(const QByteArray& nativePath);

// One entry of a folder, read as a listing reads it (the entry itself is
// not followed; the folder may be reached through links). An empty folder
// path is the file system root.
DirEntry entry(const QByteArray& folderNativePath, const QByteArray& nativeName);

} // namespace DirectoryReader

} // namespace qm
