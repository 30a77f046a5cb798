#include "ScanWalk.h"

#include "ArchiveLister.h"
#include "DirectoryReader.h"
#include "FileNames.h"
#include "ScanBatch.h"
#include "ScanContext.h"
#include "ScanFlush.h"
#include "ScreenshotDetector.h"
#include "SQLiteError.h"
#include "TextFold.h"

#include <QSet>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

const QString kBackupDB = QStringLiteral("Backups.backupdb");
const QByteArray kMachineMarker = QByteArrayLiteral("com.apple.TimeMachine.MachineID.plist");

// The folders between the start and a frame, so that a bind mount that
// shows a folder inside itself is not walked for ever.
struct Ancestry {
    uint64_t dev = 0;
    uint64_t ino = 0;
    std::shared_ptr<const Ancestry> parent;
};

bool isOwnAncestor(const std::shared_ptr<const Ancestry>& chain, uint64_t dev, uint64_t ino)
{
    for (const Ancestry* a = chain.get(); a != nullptr; a = a->parent.get())
        if (a->dev == dev && a->ino == ino)
            return true;
    return false;
}

CaptureSignal eligibleFor(ItemKind kind, int64_t size, const QString& ext, bool isSymlink, bool isPackage,
                          const ScanOptions& o)
{
    if (isSymlink)
        return o.extractMetadata ? CaptureSignal(CaptureSignal::metadata) : CaptureSignal();
    if (isPackage)
        return CaptureSignal(CaptureSignal::metadata);
    int64_t bits = CaptureSignal::metadata;
    switch (kind) {
    case ItemKind::image:
        bits |= CaptureSignal::thumbnail | CaptureSignal::imageLabels | CaptureSignal::similarPhotos |
                CaptureSignal::placeNames;
        if (o.ocrAllImages)
            bits |= CaptureSignal::textInImages;
        break;
    case ItemKind::video:
        bits |= CaptureSignal::thumbnail | CaptureSignal::similarPhotos | CaptureSignal::audioTranscripts;
        break;
    case ItemKind::audio:
        bits |= CaptureSignal::audioTranscripts;
        break;
    case ItemKind::pdf:
        bits |= CaptureSignal::thumbnail;
        break;
    default:
        break;
    }
    if (size > 0) {
        bits |= CaptureSignal::hash;
        if (size <= o.contentMaxFileBytes && o.contentExtensions.contains(ext))
            bits |= CaptureSignal::textSnippet | CaptureSignal::fullText;
    }
    return CaptureSignal(bits);
}

// A folder read ahead of the walk: its listing, and its stored rows or the
// error that reading them met.
struct ReadAhead {
    DirListing listing;
    QHash<QString, ExistingItem> stored;
    std::exception_ptr storedError;
};

// Lists the folders the walk will reach next on a few threads of their
// own, and reads their stored rows, so that the statx calls and the catalog
// reads of one folder overlap the comparison of another. The walk still
// takes each folder in its own order, and what is read is the same
// whichever thread read it: the rows below a folder are only ever written
// once the walk has taken that folder.
class ListingPrefetch {
public:
    // Folders read ahead of the walk at most, waiting or done.
    static constexpr size_t maxAhead = 16;
    using ReadStored = std::function<QHash<QString, ExistingItem>(const QString& rel)>;

    ListingPrefetch(int threads, ReadStored readStored) : readStored_(std::move(readStored))
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { loop(); });
    }
    ~ListingPrefetch()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    bool has(uint64_t key) const { return ahead_.count(key) != 0; }
    bool full() const { return ahead_.size() >= maxAhead; }

    void start(uint64_t key, QByteArray native, QString rel, bool includeHidden)
    {
        auto job = std::make_shared<std::packaged_task<ReadAhead()>>(
            [this, native = std::move(native), rel = std::move(rel), includeHidden] {
                ReadAhead read;
                read.listing = DirectoryReader::list(native, includeHidden, false, ScanWalker::listingThreads);
                if (read.listing.error == 0) {
                    try {
                        read.stored = readStored_(rel);
                    } catch (...) {
                        read.storedError = std::current_exception();
                    }
                }
                return read;
            });
        ahead_.emplace(key, job->get_future());
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // What was read ahead for `key`, if it was started.
    std::optional<ReadAhead> take(uint64_t key)
    {
        const auto it = ahead_.find(key);
        if (it == ahead_.end())
            return std::nullopt;
        std::future<ReadAhead> f = std::move(it->second);
        ahead_.erase(it);
        return f.get();
    }

private:
    void loop()
    {
        for (;;) {
            std::shared_ptr<std::packaged_task<ReadAhead()>> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            (*job)();
        }
    }

    const ReadStored readStored_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<std::packaged_task<ReadAhead()>>> queue_;
    bool stopping_ = false;
    // Owned by the walk's thread only.
    std::unordered_map<uint64_t, std::future<ReadAhead>> ahead_;
};

} // namespace

struct ScanWalker::Frame {
    QByteArray native;
    QString rel;
    std::shared_ptr<const Ancestry> ancestry;
    bool followLast = false;
    uint64_t key = 0; // tells frames apart for the listings read ahead
};

// The stored rows of one folder. Names are matched exactly first; only a
// name with no exact row is matched under canonical equivalence (the
// precomposed and decomposed forms of one name), and only to a row whose
// own name is not also in the listing: ext4 can hold both forms side by
// side, and each must keep its own row.
struct ScanWalker::StoredChildren {
    QHash<QString, ExistingItem> rows;
    const QList<DirEntry>* listing = nullptr;
    bool nfcBuilt = false;
    QHash<QString, QString> byNFC; // normalised name -> stored name
    QSet<QString> listedNames;

    const ExistingItem* find(const QString& name)
    {
        const auto it = rows.constFind(name);
        if (it != rows.constEnd())
            return &*it;
        if (rows.isEmpty())
            return nullptr;
        if (!nfcBuilt) {
            nfcBuilt = true;
            for (auto r = rows.constBegin(); r != rows.constEnd(); ++r)
                if (!TextFold::isAscii(r.key()))
                    byNFC.insert(r.key().normalized(QString::NormalizationForm_C), r.key());
            if (!byNFC.isEmpty())
                for (const DirEntry& e : *listing)
                    listedNames.insert(e.name);
        }
        if (byNFC.isEmpty() || TextFold::isAscii(name))
            return nullptr;
        const auto s = byNFC.constFind(name.normalized(QString::NormalizationForm_C));
        if (s == byNFC.constEnd() || listedNames.contains(*s))
            return nullptr;
        return &*rows.constFind(*s);
    }
};

ScanWalker::ScanWalker(ScanContext& scan, ScanBatch& batch, BatchFlusher& flusher)
    : scan_(scan), batch_(batch), flusher_(flusher), wanted_(CaptureSignal::wanted(scan.job.options)),
      excluded_(scan.job.options.excludePatterns, scan.job.options.excludeNodeModules)
{
}

void ScanWalker::walk(const QByteArray& start, const QString& startRel, const std::optional<QDateTime>& snapshot)
{
    const ScanJob& job = scan_.job;
    const bool includeHidden = job.options.includeHidden;
    const bool live = !snapshot.has_value();

    QList<Frame> stack;
    auto startAncestry = std::make_shared<Ancestry>();
    struct stat st {};
    if (::stat(start.constData(), &st) == 0) {
        startAncestry->dev = uint64_t(st.st_dev);
        startAncestry->ino = uint64_t(st.st_ino);
    }
    stack.append(Frame{start, startRel, startAncestry, true, nextFrameKey_++});
    // Test seams that fail a listing decide on the walk's own thread; one
    // that fails a stored read is asked before what was read ahead is used.
    std::optional<ListingPrefetch> ahead;
    if (!scan_.env.failListing && !job.options.lowPriority) {
        CatalogStore& store = scan_.store;
        ahead.emplace(listingThreads, [&store, device = job.deviceID, volume = job.volumeID](const QString& rel) {
            return store.existingChildren(device, volume, rel);
        });
    }

    while (!stack.isEmpty()) {
        const Frame frame = stack.takeLast();
        if (ahead) {
            // The next folders of the walk are the top of the stack.
            for (qsizetype i = stack.size() - 1; i >= 0 && i >= stack.size() - qsizetype(listingThreads) * 2; --i) {
                if (ahead->full())
                    break;
                if (!ahead->has(stack[i].key))
                    ahead->start(stack[i].key, stack[i].native, stack[i].rel, includeHidden);
            }
        }

        scan_.pauseCheckpoint();
        if (job.options.lowPriority)
            scan_.sleepFor(std::chrono::milliseconds(4));

        const QString shown = frame.rel.isEmpty() ? QStringLiteral("/") : frame.rel;
        scan_.progress.currentPath = shown;
        scan_.emitIfDue(false);

        const int injected = scan_.env.failListing ? scan_.env.failListing(frame.rel) : 0;
        std::optional<ReadAhead> early = ahead ? ahead->take(frame.key) : std::nullopt;
        DirListing listing = injected != 0 ? DirListing{injected, {}}
                             : early     ? std::move(early->listing)
                                         : DirectoryReader::list(frame.native, includeHidden, frame.followLast,
                                                                 ahead ? listingThreads : 1);
        if (scan_.env.failEntryDetails) {
            for (DirEntry& e : listing.entries) {
                const QString rel = frame.rel.isEmpty() ? e.name : frame.rel + QLatin1Char('/') + e.name;
                if (const int error = scan_.env.failEntryDetails(rel); error != 0) {
                    e = DirEntry{e.nativeName, e.name};
                    e.statError = error;
                }
            }
        }
        if (listing.error != 0) {
            // A folder removed since its parent was listed: what was stored
            // below it is left to removal marking like any removed file. The
            // start folder is different: it missing says nothing of its rows.
            if (!frame.followLast && DirectoryReader::isGoneError(listing.error)) {
                ++scan_.vanished;
                continue;
            }
            scan_.log(shown + QStringLiteral(": ") + DirectoryReader::errorText(listing.error));
            if (live)
                protectedPrefixes_ << frame.rel;
            continue;
        }

        // Without the stored rows every entry would look new and be written
        // over its own row: the folder is treated as unreadable instead.
        StoredChildren stored;
        stored.listing = &listing.entries;
        try {
            ++storedChildrenReads_;
            if (scan_.env.failStoredChildren && scan_.env.failStoredChildren(frame.rel))
                throw SQLiteError(QStringLiteral("disk I/O error"));
            if (early && early->storedError)
                std::rethrow_exception(early->storedError);
            stored.rows = early ? std::move(early->stored)
                                : scan_.store.existingChildren(job.deviceID, job.volumeID, frame.rel);
        } catch (const std::exception& e) {
            scan_.log(shown + QStringLiteral(": ") + ScanContext::describe(e));
            if (live)
                protectedPrefixes_ << frame.rel;
            continue;
        }

        for (const DirEntry& entry : listing.entries)
            handleEntry(entry, frame, stored, snapshot, stack);
    }
}

void ScanWalker::flushIfFull()
{
    if (batch_.isFull())
        flusher_.flushInBackground();
}

void ScanWalker::handleEntry(const DirEntry& entry, const Frame& folder, StoredChildren& stored,
                             const std::optional<QDateTime>& snapshot, QList<Frame>& stack)
{
    if (scan_.cancelled())
        throw ScanCancelled();
    const bool live = !snapshot.has_value();
    const ScanJob& job = scan_.job;
    const ScanOptions& o = job.options;

    const QString& name = entry.name;
    const QString rel = folder.rel.isEmpty() ? name : folder.rel + QLatin1Char('/') + name;
    if (excluded_.matches(name, rel))
        return;
    if (live && tmVolume_ && folder.rel.isEmpty() && name == kBackupDB)
        return;
    // Listed, then removed before its details could be read: nothing true
    // can be written for it, and its stored row is left to removal marking.
    if (DirectoryReader::isGoneError(entry.statError)) {
        ++scan_.vanished;
        return;
    }

    const ExistingItem* existing = stored.find(name);
    // Listed, but its details may not be read (a folder without search
    // permission): a stored row keeps what an earlier scan read, and
    // what is stored below a stored folder stays too; a new entry is
    // written with what the listing gave, its name.
    if (!entry.statOK && entry.statError != 0) {
        scan_.noteUnreadable(entry.statError, FileNames::fromNative(folder.native + '/' + entry.nativeName));
        if (live && existing) {
            batch_.touched << existing->id;
            if (existing->isDir)
                protectedPrefixes_ << rel;
            flushIfFull();
            return;
        }
    }

    const bool isSymlink = entry.statOK && entry.isSymlink;
    const QString ext = DirectoryReader::extensionOf(name);
    const bool listedDir = entry.statOK && entry.isDir && !isSymlink;
    const bool isPackageFolder = listedDir && DirectoryReader::isPackageExtension(ext);
    const bool isDir = listedDir && !(isPackageFolder && o.skipPackageInternals);
    const bool packageAsFile = isPackageFolder && !isDir;

    ItemKind kind;
    if (!isDir && !isPackageFolder) {
        auto k = fileKinds_.constFind(ext);
        if (k == fileKinds_.constEnd())
            k = fileKinds_.insert(ext, ItemKinds::classify(ext, false, false));
        kind = *k;
    } else {
        kind = ItemKinds::classify(ext, isDir, isPackageFolder);
    }

    const QByteArray childNative = folder.native + '/' + entry.nativeName;
    int64_t size = entry.statOK && !isDir ? entry.size : 0;
    if (packageAsFile)
        size = packageSize(childNative);
    // A live walk keeps inodes for folders only; a snapshot walk for all.
    const int64_t inode = entry.statOK && (!live || isDir) ? int64_t(entry.ino) : 0;
    const QString path = FileNames::fromNative(childNative);

    ItemRecord r;
    r.deviceID = job.deviceID;
    r.volumeID = job.volumeID;
    r.parent = folder.rel;
    r.path = rel;
    r.name = name;
    r.ext = ext;
    r.isDir = isDir;
    r.size = size;
    r.created = entry.created;
    r.modified = entry.modified;
    r.kind = kind;
    r.inode = inode;
    if (snapshot) {
        r.snapCount = 1;
        r.snapFirst = snapshot;
        r.snapLast = snapshot;
    }


    if (!isDir) {
        ++scan_.progress.filesFound;
        scan_.progress.bytes += size;
        ++snapshotFiles_;

        const bool isArchive = live && !entry.isSpecial && kind == ItemKind::archive && o.listArchives &&
                               ArchiveLister::format(name).has_value();
        const bool unchanged = existing && !existing->isDir && existing->size == size &&
                               sameDate(existing->modified, entry.modified);

        if (live && ext == QLatin1String("sparsebundle") && folder.rel.isEmpty() &&
            DirectoryReader::containsEntry(childNative, kMachineMarker)) {
            tmBundles_.append(Bundle{path, rel, unchanged});
            protectedPrefixes_ << rel;
        }

        // Whatever its name says, a special file is never read.
        CaptureSignal want =
            entry.isSpecial ? CaptureSignal() : eligibleFor(kind, size, ext, isSymlink, packageAsFile, o) & wanted_;
        // The screenshot test reads an attribute of the file: ask it only
        // when its answer can still change what is captured.
        if (kind == ItemKind::image && !entry.isSpecial && o.ocrScreenshots && !o.ocrAllImages &&
            !(unchanged && (existing->sigs & CaptureSignal::textInImages)) &&
            ScreenshotDetector::isScreenshot(name, path))
            want.insert(CaptureSignal(CaptureSignal::textInImages));
        if (isArchive)
            want.insert(CaptureSignal(CaptureSignal::archiveListing));

        // A file whose contents may not be read (mode 000) is stored with
        // its details, and listed as a problem rather than captured.
        if (live && entry.statOK && !isSymlink && !packageAsFile &&
            !(unchanged ? want & ~CaptureSignal(existing->sigs) : want).isEmpty() &&
            ::faccessat(AT_FDCWD, childNative.constData(), R_OK, AT_EACCESS) != 0 && errno == EACCES) {
            scan_.noteUnreadable(EACCES, path);
            want = {};
        }

        if (unchanged) {
            const CaptureSignal missing = want & ~CaptureSignal(existing->sigs);
            // An unchanged archive that is not listed again keeps its stored
            // members, which must then count as seen like the archive itself.
            const bool keepMembers = isArchive && !missing.contains(CaptureSignal(CaptureSignal::archiveListing));
            if (keepMembers) {
                try {
                    scan_.store.touchSubtree(job.deviceID, job.volumeID, rel, job.scanNo,
                                             QDateTime::currentDateTimeUtc());
                } catch (const std::exception&) {
                }
            }
            if (!missing.isEmpty()) {
                if (!live)
                    batch_.tmBumps << existing->id;
                batch_.pending.append(
                    ScanBatch::Pending{r, existing->id, path, true, isSymlink, packageAsFile, isArchive, missing, true});
            } else if (live) {
                batch_.touched << existing->id;
            } else {
                batch_.tmBumps << existing->id;
            }
            scan_.emitIfDue(false);
            flushIfFull();
            return;
        }

        // New and changed entries are counted by the flush that writes them.
        std::optional<int64_t> existingID;
        if (existing) {
            existingID = existing->id;
            if (!live) {
                r.snapCount = 0;
                r.snapLast.reset();
            }
        }
        if (!live) {
            batch_.versionRows.append(CatalogStore::VersionInput{job.deviceID, job.volumeID, rel, *snapshot, size,
                                                                 entry.modified, inode, machineName(rel)});
        }
        batch_.pending.append(ScanBatch::Pending{std::move(r), existingID, path, !want.isEmpty(), isSymlink,
                                                 packageAsFile, isArchive, want, false});
    } else {
        ++scan_.progress.dirsFound;
        bool descend = true;
        if (existing && existing->isDir) {
            if (!live) {
                batch_.tmBumps << existing->id;
                // A snapshot folder that is the very folder of an earlier
                // snapshot (Time Machine links unchanged folders) holds the
                // same contents: one statement counts them all.
                if (existing->inode != 0 && existing->inode == inode) {
                    try {
                        scan_.store.bumpSnapshotSubtree(job.deviceID, job.volumeID, rel, *snapshot, job.scanNo);
                    } catch (const std::exception&) {
                    }
                    descend = false;
                }
            } else if (sameDate(existing->modified, entry.modified)) {
                batch_.touched << existing->id;
            } else {
                batch_.pending.append(ScanBatch::Pending{r, existing->id, path, false, false, false, false, {}, false});
            }
        } else {
            batch_.pending.append(ScanBatch::Pending{r, existing ? std::optional<int64_t>(existing->id) : std::nullopt,
                                                     path, false, false, false, false, {}, false});
        }
        if (descend && entry.statOK) {
            const bool otherFileSystem = live && rootDev_ != 0 && entry.dev != rootDev_;
            if (otherFileSystem || isOwnAncestor(folder.ancestry, entry.dev, entry.ino))
                descend = false;
        }
        if (descend) {
            auto ancestry = std::make_shared<Ancestry>(Ancestry{entry.dev, entry.ino, folder.ancestry});
            stack.append(Frame{childNative, rel, std::move(ancestry), false, nextFrameKey_++});
        }
    }
    scan_.emitIfDue(false);
    flushIfFull();
}

bool ScanWalker::sameDate(std::optional<double> stored, const std::optional<QDateTime>& date)
{
    if (!stored && !date)
        return true;
    if (!stored || !date)
        return false;
    const double listed = double(date->toMSecsSinceEpoch()) / 1000.0;
    return std::abs(*stored - listed) < 1.0;
}

QString ScanWalker::machineName(const QString& relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype at = parts.indexOf(QStringLiteral("Backups.backupdb"));
    if (at < 0 || at + 1 >= parts.size())
        return {};
    return parts[at + 1];
}

int64_t ScanWalker::packageSize(const QByteArray& nativePath) const
{
    int64_t total = 0;
    int64_t seen = 0;
    QList<QByteArray> folders{nativePath};
    bool started = false;
    while (!folders.isEmpty()) {
        const QByteArray folder = folders.takeLast();
        int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOATIME);
        if (fd < 0 && errno == EPERM)
            fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (!started)
                return 0;
            continue;
        }
        started = true;
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            continue;
        }
        while (const struct dirent* d = ::readdir(dir)) {
            const char* n = d->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            struct stat st {};
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISREG(st.st_mode))
                    total += int64_t(st.st_size);
                else if (S_ISDIR(st.st_mode))
                    folders << folder + '/' + QByteArray(n);
            }
            if (++seen % 2000 == 0 && scan_.cancelled()) {
                ::closedir(dir);
                return total;
            }
        }
        ::closedir(dir);
    }
    return total;
}

} // namespace qm
