// The directory walk: depth-first over an explicit stack, every folder
// listed and compared entry by entry with its stored children. New and
// changed entries become pending records, unchanged ones row ids to mark
// seen (or, in a backup snapshot, to count one more snapshot for),
// unchanged ones lacking a wanted signal enrichment requests.
#include "ScanRunner.h"

#include "ArchiveLister.h"
#include "DirectoryReader.h"
#include "FileNames.h"
#include "ScreenshotDetector.h"
#include "SQLiteError.h"
#include "TextFold.h"

#include <QSet>

#include <memory>
#include <sys/stat.h>
#include <thread>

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

} // namespace

struct ScanRunner::Frame {
    QByteArray native;
    QString rel;
    std::shared_ptr<const Ancestry> ancestry;
    bool followLast = false;
};

// The stored rows of one folder. Names are matched exactly first; only a
// name with no exact row is matched under canonical equivalence (the
// precomposed and decomposed forms of one name), and only to a row whose
// own name is not also in the listing: ext4 can hold both forms side by
// side, and each must keep its own row.
struct ScanRunner::StoredChildren {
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

void ScanRunner::walk(const QByteArray& start, const QString& startRel, const std::optional<QDateTime>& snapshot)
{
    const bool includeHidden = job_.options.includeHidden;
    const bool live = !snapshot.has_value();

    QList<Frame> stack;
    auto startAncestry = std::make_shared<Ancestry>();
    struct stat st {};
    if (::stat(start.constData(), &st) == 0) {
        startAncestry->dev = uint64_t(st.st_dev);
        startAncestry->ino = uint64_t(st.st_ino);
    }
    stack.append(Frame{start, startRel, startAncestry, true});

    while (!stack.isEmpty()) {
        const Frame frame = stack.takeLast();

        while (control_->paused() && !control_->cancelled())
            sleepFor(env_.pausePoll);
        if (control_->cancelled())
            throw ScanCancelled();
        if (job_.options.lowPriority)
            sleepFor(std::chrono::milliseconds(4));

        const QString shown = frame.rel.isEmpty() ? QStringLiteral("/") : frame.rel;
        progress_.currentPath = shown;
        emitIfDue(false);

        const int injected = env_.failListing ? env_.failListing(frame.rel) : 0;
        const DirListing listing =
            injected != 0 ? DirListing{injected, {}} : DirectoryReader::list(frame.native, includeHidden, frame.followLast);
        if (listing.error != 0) {
            log(shown + QStringLiteral(": ") + DirectoryReader::errorText(listing.error));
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
            if (env_.failStoredChildren && env_.failStoredChildren(frame.rel))
                throw SQLiteError(QStringLiteral("disk I/O error"));
            stored.rows = store_.existingChildren(job_.deviceID, job_.volumeID, frame.rel);
        } catch (const std::exception& e) {
            log(shown + QStringLiteral(": ") + describe(e));
            if (live)
                protectedPrefixes_ << frame.rel;
            continue;
        }

        for (const DirEntry& entry : listing.entries)
            handleEntry(entry, frame, stored, snapshot, stack);
    }
}

void ScanRunner::flushIfFull()
{
    if (pending_.size() + touched_.size() + tmBumps_.size() >= batchSize_)
        flush();
}

void ScanRunner::handleEntry(const DirEntry& entry, const Frame& folder, StoredChildren& stored,
                             const std::optional<QDateTime>& snapshot, QList<Frame>& stack)
{
    if (control_->cancelled())
        throw ScanCancelled();
    const bool live = !snapshot.has_value();
    const ScanOptions& o = job_.options;

    const QString& name = entry.name;
    const QString rel = folder.rel.isEmpty() ? name : folder.rel + QLatin1Char('/') + name;
    if (o.isExcluded(name, rel))
        return;
    if (live && tmVolume_ && folder.rel.isEmpty() && name == kBackupDB)
        return;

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
    r.deviceID = job_.deviceID;
    r.volumeID = job_.volumeID;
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

    const ExistingItem* existing = stored.find(name);

    if (!isDir) {
        ++progress_.filesFound;
        progress_.bytes += size;
        ++snapshotFiles_;

        const bool isArchive = live && kind == ItemKind::archive && o.listArchives &&
                               ArchiveLister::format(name).has_value();
        const bool unchanged = existing && !existing->isDir && existing->size == size &&
                               sameDate(existing->modified, entry.modified);

        if (live && ext == QLatin1String("sparsebundle") && folder.rel.isEmpty() &&
            DirectoryReader::containsEntry(childNative, kMachineMarker)) {
            tmBundles_.append(Bundle{path, rel, unchanged});
            protectedPrefixes_ << rel;
        }

        CaptureSignal want = eligibleFor(kind, size, ext, isSymlink, packageAsFile, o) & wanted_;
        // The screenshot test reads an attribute of the file: ask it only
        // when its answer can still change what is captured.
        if (kind == ItemKind::image && o.ocrScreenshots && !o.ocrAllImages &&
            !(unchanged && (existing->sigs & CaptureSignal::textInImages)) &&
            ScreenshotDetector::isScreenshot(name, path))
            want.insert(CaptureSignal(CaptureSignal::textInImages));
        if (isArchive)
            want.insert(CaptureSignal(CaptureSignal::archiveListing));

        if (unchanged) {
            const CaptureSignal missing = want & ~CaptureSignal(existing->sigs);
            // An unchanged archive that is not listed again keeps its stored
            // members, which must then count as seen like the archive itself.
            const bool keepMembers = isArchive && !missing.contains(CaptureSignal(CaptureSignal::archiveListing));
            if (keepMembers) {
                try {
                    store_.touchSubtree(job_.deviceID, job_.volumeID, rel, job_.scanNo,
                                        QDateTime::currentDateTimeUtc());
                } catch (const std::exception&) {
                }
            }
            if (!missing.isEmpty()) {
                if (!live)
                    tmBumps_ << existing->id;
                pending_.append(Pending{r, existing->id, path, true, isSymlink, packageAsFile, isArchive, missing, true});
            } else if (live) {
                touched_ << existing->id;
            } else {
                tmBumps_ << existing->id;
            }
            emitIfDue(false);
            flushIfFull();
            return;
        }

        std::optional<int64_t> existingID;
        if (existing) {
            existingID = existing->id;
            ++summary_.changedCount;
            if (!live) {
                r.snapCount = 0;
                r.snapLast.reset();
            }
        } else {
            ++summary_.newCount;
        }
        if (!live) {
            versionRows_.append(CatalogStore::VersionInput{job_.deviceID, job_.volumeID, rel, *snapshot, size,
                                                           entry.modified, inode, machineName(rel)});
        }
        pending_.append(Pending{std::move(r), existingID, path, !want.isEmpty(), isSymlink, packageAsFile, isArchive,
                                want, false});
    } else {
        ++progress_.dirsFound;
        bool descend = true;
        if (existing && existing->isDir) {
            if (!live) {
                tmBumps_ << existing->id;
                // A snapshot folder that is the very folder of an earlier
                // snapshot (Time Machine links unchanged folders) holds the
                // same contents: one statement counts them all.
                if (existing->inode != 0 && existing->inode == inode) {
                    try {
                        store_.bumpSnapshotSubtree(job_.deviceID, job_.volumeID, rel, *snapshot, job_.scanNo);
                    } catch (const std::exception&) {
                    }
                    descend = false;
                }
            } else if (sameDate(existing->modified, entry.modified)) {
                touched_ << existing->id;
            } else {
                pending_.append(Pending{r, existing->id, path, false, false, false, false, {}, false});
                ++summary_.changedCount;
            }
        } else {
            pending_.append(Pending{r, existing ? std::optional<int64_t>(existing->id) : std::nullopt, path, false,
                                    false, false, false, {}, false});
            if (existing)
                ++summary_.changedCount;
            else
                ++summary_.newCount;
        }
        if (descend && entry.statOK) {
            const bool otherFileSystem = live && rootDev_ != 0 && entry.dev != rootDev_;
            if (otherFileSystem || isOwnAncestor(folder.ancestry, entry.dev, entry.ino))
                descend = false;
        }
        if (descend) {
            auto ancestry = std::make_shared<Ancestry>(Ancestry{entry.dev, entry.ino, folder.ancestry});
            stack.append(Frame{childNative, rel, std::move(ancestry), false});
        }
    }
    emitIfDue(false);
    flushIfFull();
}

} // namespace qm
