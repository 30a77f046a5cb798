#include "ScanRunner.h"

#include "CaptureSignal.h"
#include "DirectoryReader.h"
#include "FileNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

namespace qm {

namespace {

QString rootPathOf(const QUrl& url)
{
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The files and folders on the file system that holds `root`.
int64_t usedInodes(const QString& root)
{
    struct statvfs st {};
    if (::statvfs(FileNames::toNative(root).constData(), &st) != 0 || st.f_files < st.f_ffree)
        return 0;
    return int64_t(st.f_files - st.f_ffree);
}

// The entries below the folder `start`, counted from the names alone
// (files, folders and links, links not followed) until `limit` is reached
// or the scan is cancelled. It reads what the walk reads next, and without
// a details read per entry.
int64_t entriesBelow(const QByteArray& start, bool includeHidden, int64_t limit, const ScanContext& scan)
{
    int64_t seen = 0;
    QList<QByteArray> folders{start};
    while (!folders.isEmpty() && seen < limit && !scan.cancelled()) {
        const QByteArray folder = folders.takeLast();
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME |
                                                      (folder == start ? 0 : O_NOFOLLOW));
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (dir == nullptr) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        while (const struct dirent* d = ::readdir(dir)) {
            const char* n = d->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0) || !includeHidden))
                continue;
            ++seen;
            unsigned char type = d->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                    type = DT_DIR;
            }
            if (type == DT_DIR)
                folders << folder + '/' + QByteArray(n);
        }
        ::closedir(dir);
    }
    return seen;
}

} // namespace

bool ScanRunner::searchIndexesWait(int64_t expected, int64_t catalogItems)
{
    // Measured: keeping the seven indexes up to date costs about 17 us per
    // inserted row, building them about 4.5 us per row of the whole table;
    // a margin keeps the path for clear wins, and small scans gain too
    // little to leave other volumes' listings without their indexes.
    return expected >= kFastFirstScanItems && catalogItems <= 2 * expected;
}

bool ScanRunner::startFastFirstScan(const QString& rootPath, const QByteArray& start, bool volumeWasEmpty)
{
    const ScanJob& job = scan_.job;
    const bool wholeVolume = job.subpath.isEmpty();
    try {
        // A folder scan writes nothing but new rows when nothing is stored
        // below its folder, as a first scan of an empty volume does.
        if (!wholeVolume && !scan_.store.subtreeIsEmpty(job.deviceID, job.volumeID, job.subpath))
            return false;
        // On a volume already catalogued the indexes go on serving the other
        // volumes' searches: they wait for a folder of it only where the
        // catalog holds no other volume.
        if (!volumeWasEmpty && (wholeVolume || !scan_.store.holdsOnlyVolume(job.deviceID, job.volumeID)))
            return false;
        const int64_t catalogItems = scan_.store.itemCount();
        // A folder's size is counted, up to what decides the path: the file
        // system's counts are the whole volume's.
        const int64_t enough = std::max(kFastFirstScanItems, (catalogItems + 1) / 2);
        const QString counted = wholeVolume ? rootPath : FileNames::fromNative(start);
        const int64_t expected = scan_.env.volumeItems ? scan_.env.volumeItems(counted)
                                 : wholeVolume         ? usedInodes(rootPath)
                                                       : entriesBelow(start, job.options.includeHidden, enough, scan_);
        if (expected <= 0 || !searchIndexesWait(expected, catalogItems))
            return false;
        const bool capturesNothing = CaptureSignal::wanted(job.options).isEmpty();
        scan_.store.suspendSearchIndexes(capturesNothing);
        fastFirstScan_ = true;
        // Measured at 200,000 files: a scan that captures nothing, whose
        // writer is busy all through the walk, takes as long with its
        // full-text rows copied to a table and loaded from it at the end as
        // with them written batch by batch; made from the item rows at the
        // end instead, with nothing written for them meanwhile, it took 8%
        // less time at 1,000,000 files (the median of 5 alternating pairs;
        // at 200,000 the difference was within the noise). A scan that
        // captures leaves its writer idle for half the walk, where those
        // rows cost it nothing, and staging only added the load to its end
        // (12% slower).
        if (capturesNothing)
            scan_.store.stageFullText(job.deviceID, job.volumeID);
    } catch (const std::exception&) {
        // The normal path is always right, only slower.
    }
    return fastFirstScan_;
}

bool ScanRunner::volumeIsEmpty()
{
    try {
        return scan_.store.volumeIsEmpty(scan_.job.deviceID, scan_.job.volumeID);
    } catch (const std::exception&) {
        // Taken as catalogued: the normal path is always right, only slower.
        return false;
    }
}

void ScanRunner::endFastFirstScan()
{
    if (!fastFirstScan_)
        return;
    fastFirstScan_ = false;
    const QString phase = scan_.progress.phase;
    scan_.progress.phase = QStringLiteral("Indexing ") + QString::number(scan_.summary.newCount) +
                           QStringLiteral(" items\u2026");
    scan_.emitIfDue(true);
    scan_.store.restoreSearchIndexes();
    scan_.progress.phase = phase;
}

ScanRunner::ScanRunner(ScanJob job, CatalogStore& store, ScanControlPtr control, ProgressCallback onProgress,
                       int batchSize, Environment env)
    : scan_(std::move(job), store, std::move(control), std::move(onProgress), std::move(env)),
      batch_(batchSize > 0 ? batchSize : defaultBatchSize), flusher_(scan_, batch_), walker_(scan_, batch_, flusher_)
{
}

ScanSummary ScanRunner::run()
{
    const ScanJob& job = scan_.job;
    scan_.progress.startedAt = QDateTime::currentDateTimeUtc();
    const QString rootPath = rootPathOf(job.rootURL);
    const QByteArray rootNative = FileNames::toNative(rootPath);
    walker_.setRootDevice(DirectoryReader::deviceOf(rootNative));

    QByteArray start = rootNative;
    std::optional<QString> backupDB;
    if (!job.subpath.isEmpty())
        start = (rootPath == QLatin1String("/") ? QByteArray() : rootNative) + '/' + FileNames::toNative(job.subpath);
    else
        backupDB = TimeMachineDetector::backupDB(rootPath);
    walker_.setTimeMachineVolume(backupDB.has_value());

    try {
        // The folders above a scanned folder are written first, with every
        // index in place, so the fast path below only ever adds the folder's
        // own rows. Whether the volume held anything is asked before: those
        // rows alone do not make an empty volume a catalogued one.
        const bool volumeWasEmpty = volumeIsEmpty();
        if (!job.subpath.isEmpty())
            recordFoldersAbove(rootPath == QLatin1String("/") ? QByteArray() : rootNative);
        if (!startFastFirstScan(rootPath, start, volumeWasEmpty))
            startGroupedWrites(volumeWasEmpty);
        walker_.walk(start, job.subpath, std::nullopt);
        flusher_.flush();
        endGroupedWrites();
        endFastFirstScan();
        if (backupDB) {
            protectedPrefixes_ << QStringLiteral("Backups.backupdb");
            scanTimeMachine(*backupDB, QString());
        }
        scanSparsebundles();
        finish(false);
    } catch (const ScanCancelled&) {
        scan_.summary.status = ScanStatus::cancelled;
        try {
            flusher_.flush();
        } catch (...) {
        }
    } catch (const std::exception& e) {
        scan_.summary.status = ScanStatus::failed;
        scan_.log(QStringLiteral("Scan failed: ") + ScanContext::describe(e));
        try {
            flusher_.flush();
        } catch (...) {
        }
    }

    // A scan stopped during its first walk commits what it wrote, and still
    // leaves every index.
    try {
        endGroupedWrites();
    } catch (const std::exception& e) {
        scan_.summary.status = ScanStatus::failed;
        scan_.log(QStringLiteral("Database write failed: ") + ScanContext::describe(e));
    }
    try {
        endFastFirstScan();
    } catch (const std::exception& e) {
        scan_.log(QStringLiteral("Scan failed: ") + ScanContext::describe(e));
    }

    if (scan_.vanished > 0)
        scan_.log(QString::number(scan_.vanished) + QStringLiteral(" items vanished during the scan"));
    for (const auto& [error, unreadable] : scan_.unreadable)
        scan_.log(ScanContext::unreadableText(error, unreadable));

    ScanSummary& summary = scan_.summary;
    const ScanProgress& progress = scan_.progress;
    summary.filesFound = progress.filesFound;
    summary.dirsFound = progress.dirsFound;
    summary.bytes = progress.bytes;
    summary.errorCount = progress.errors;
    scan_.progress.phase =
        summary.status == ScanStatus::completed ? QStringLiteral("Finished") : QStringLiteral("Stopped");
    scan_.report();
    return summary;
}

// A scan of one folder also writes the folders on the way to it from the
// volume root, the folder itself included, wherever the catalog holds no
// present folder row for them: without those rows the volume's root lists
// nothing and the scanned rows are out of the browser's reach. Rows that
// are there are left as they are, and nothing outside the scanned folder is
// judged: removal marking stays below it. They are written at once, beside
// the batches, so the scan's counts keep to what lies below the folder. The
// folders above it were not read: their rows carry no dates, and a scan
// that reads them fills those in.
void ScanRunner::recordFoldersAbove(const QByteArray& rootNative)
{
    const ScanJob& job = scan_.job;
    QList<ItemRecord> inserts;
    QList<std::pair<int64_t, ItemRecord>> updates;
    QString parent;
    QByteArray folderNative = rootNative;
    const QStringList pieces = job.subpath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& name = pieces[i];
        const QString rel = parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
        const QByteArray nativeName = FileNames::toNative(name);
        const QHash<QString, ExistingItem> stored = scan_.store.existingChildren(job.deviceID, job.volumeID, parent);
        const auto existing = stored.constFind(name);
        if (existing == stored.cend() || !existing->isDir || existing->deleted) {
            const DirEntry entry = DirectoryReader::entry(folderNative, nativeName);
            // The walk reports a start folder it cannot read.
            if (!entry.statOK || !(entry.isDir || entry.isSymlink))
                break;
            ItemRecord r;
            r.deviceID = job.deviceID;
            r.volumeID = job.volumeID;
            r.parent = parent;
            r.path = rel;
            r.name = name;
            r.ext = DirectoryReader::extensionOf(name);
            r.isDir = true;
            r.kind = ItemKinds::classify(r.ext, true, false);
            if (i == pieces.size() - 1) {
                r.created = entry.created;
                r.modified = entry.modified;
                r.inode = int64_t(entry.ino);
            }
            if (existing == stored.cend())
                inserts.append(std::move(r));
            else
                updates.append({existing->id, std::move(r)});
        }
        parent = rel;
        folderNative += '/' + nativeName;
    }
    if (!inserts.isEmpty() || !updates.isEmpty())
        scan_.store.writeBatch(inserts, updates, {}, job.scanNo, QDateTime::currentDateTimeUtc());
}

// A failure of the final flush is passed on, so run() ends the scan as
// failed (or cancelled): its last batch is lost, and a scan that lost items
// must neither mark anything removed nor count as complete.
void ScanRunner::finish(bool partial)
{
    flusher_.flush();
    if (partial)
        return;
    const ScanJob& job = scan_.job;
    bool touchFailed = false;
    bool wholeVolumeProtected = false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList* const lists[] = {&walker_.protectedPrefixes(), &protectedPrefixes_};
    for (const QStringList* list : lists) {
        for (const QString& prefix : *list) {
            if (prefix.isEmpty()) {
                wholeVolumeProtected = true;
                continue;
            }
            // Rows under a folder that was not read this time stay as they
            // are: present ones count as seen, removed ones stay removed.
            try {
                scan_.store.touchProtectedSubtree(job.deviceID, job.volumeID, prefix, job.scanNo, now);
            } catch (const std::exception&) {
                touchFailed = true;
            }
        }
    }
    if (touchFailed || wholeVolumeProtected)
        return;
    try {
        const std::optional<QString> subtree =
            job.subpath.isEmpty() ? std::nullopt : std::optional<QString>(job.subpath);
        scan_.summary.removedCount =
            scan_.store.markRemoved(job.deviceID, job.volumeID, subtree, job.scanNo, QDateTime::currentDateTimeUtc());
    } catch (const std::exception&) {
        scan_.summary.removedCount = 0;
    }
}

} // namespace qm
