#include "ScanFlush.h"

#include "AttributeGroups.h"
#include "CapturePool.h"
#include "DirectoryReader.h"
#include "FileNames.h"
#include "JSONCoding.h"
#include "NumericMetadata.h"
#include "ScanBatch.h"
#include "ScanContext.h"

#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

namespace {

struct Out {
    ExtractionResult result;
    QList<ArchiveEntry> children;
    bool gone = false; // the file was no longer there once it had been read
    // What the record takes from the result, worked out on the capture
    // thread so that the walk's thread only moves it into place.
    std::optional<QString> attrsJSON;
    QString metaText;
    NumericMetadata numeric;
};

QString lastComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString folderPart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString part = slash < 0 ? QString() : path.left(slash);
    return part == QLatin1String(".") ? QString() : part;
}

} // namespace

struct BatchFlusher::Write {
    QStringList clearBelow;
    QList<ItemRecord> inserts;
    // The inserts' statement values, encoded on the walk's thread while the
    // writer commits the batch before.
    CatalogStore::EncodedInserts encoded;
    QList<std::pair<int64_t, ItemRecord>> updates;
    QList<int64_t> touched;
    QList<CatalogStore::Enrichment> enrichments;
    QList<CatalogStore::VersionInput> versionRows;
    QList<int64_t> bumps;
    std::optional<QDateTime> snapshot;
    QString deviceID;
    QString volumeID;
    int64_t scanNo = 0;
    int64_t added = 0;
    int64_t changed = 0;
};

struct BatchFlusher::Stage {
    explicit Stage(const ScanOptions& options) : options(options) {}

    const ScanOptions options; // the capture threads' own copy
    QList<ScanBatch::Pending> taken;
    QList<int64_t> touched;
    QList<int64_t> bumps;
    QList<CatalogStore::VersionInput> versionRows;
    std::optional<QDateTime> snapshot;
    std::vector<std::optional<Out>> outs;
    size_t captures = 0;
    // Captures not yet done; guarded by `mutex`.
    size_t left = 0;
    std::mutex mutex;
    std::condition_variable done;

    bool captured()
    {
        std::lock_guard lock(mutex);
        return left == 0;
    }
};

BatchFlusher::BatchFlusher(ScanContext& scan, ScanBatch& batch) : scan_(scan), batch_(batch) {}

BatchFlusher::~BatchFlusher()
{
    if (inFlight_.valid())
        inFlight_.wait();
    // The capture threads go before the stages they write into.
    pool_.reset();
}

int BatchFlusher::captureWorkers(bool lowPriority)
{
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    // Six captures at once keep a spinning disk reading ahead without
    // thrashing it, and more threads were measured to gain nothing: the
    // readers below are bound by the medium and by locks of their own.
    constexpr int kMaxCaptureTasks = 6;
    const int workers = std::min(kMaxCaptureTasks, cores);
    // A scan in the background leaves most of the machine to its user.
    return lowPriority ? std::max(1, std::min(workers, cores / 4)) : workers;
}

void BatchFlusher::flush()
{
    collect();
    if (!batch_.isEmpty())
        taken_.push_back(take());
    while (!taken_.empty()) {
        if (taken_.size() == 1) {
            std::unique_ptr<Stage> stage = std::move(taken_.front());
            taken_.pop_front();
            std::unique_ptr<Write> w = prepare(*stage);
            collect();
            scan_.waitForDiskSpace();
            settle(write(scan_.store, *w));
        } else {
            writeOldestInBackground();
        }
    }
    collect();
}

void BatchFlusher::flushInBackground()
{
    if (batch_.isEmpty()) {
        collect();
        return;
    }
    taken_.push_back(take());
    // The newest batch's captures are queued behind the older one's, so
    // waiting for the older one leaves the capture threads work to do.
    while (taken_.size() > 1 || (!taken_.empty() && taken_.front()->captured()))
        writeOldestInBackground();
}

void BatchFlusher::writeOldestInBackground()
{
    std::unique_ptr<Stage> stage = std::move(taken_.front());
    taken_.pop_front();
    std::unique_ptr<Write> w = prepare(*stage);
    stage.reset();
    collect();
    scan_.waitForDiskSpace();
    CatalogStore& store = scan_.store;
    // The batch just written is freed once the next one is on its way: its
    // records are thousands of small allocations, and the writer would sit
    // idle while they were freed.
    const std::unique_ptr<Write> written = std::exchange(writing_, std::move(w));
    Write* const next = writing_.get();
    inFlight_ = std::async(std::launch::async, [&store, next] { return write(store, *next); });
}

void BatchFlusher::collect()
{
    if (inFlight_.valid())
        settle(inFlight_.get());
}

void BatchFlusher::settle(Written done)
{
    if (done.error) {
        // Version rows are written with the batch that brought them; they
        // wait for the next one, as when the write had never started.
        QList<CatalogStore::VersionInput>& next = taken_.empty() ? batch_.versionRows : taken_.front()->versionRows;
        next = done.unwrittenVersions + next;
        try {
            std::rethrow_exception(done.error);
        } catch (const std::exception& e) {
            scan_.log(QStringLiteral("Database write failed: ") + ScanContext::describe(e));
            throw;
        }
    }
    scan_.summary.newCount += done.added;
    scan_.summary.changedCount += done.changed;
    scan_.emitIfDue(true);
}

BatchFlusher::Written BatchFlusher::write(CatalogStore& store, Write& w)
{
    Written done;
    try {
        // The members of a changed archive go in the same transaction as
        // their replacements, so a failed batch leaves the old ones.
        store.writeBatch(w.deviceID, w.volumeID, w.clearBelow, w.inserts, w.updates, w.touched, w.scanNo,
                         QDateTime::currentDateTimeUtc(), &w.encoded);
        done.added = w.added;
        done.changed = w.changed;
        if (!w.enrichments.isEmpty())
            store.writeEnrichment(w.enrichments, w.scanNo, QDateTime::currentDateTimeUtc());
        if (!w.versionRows.isEmpty())
            store.recordVersions(w.versionRows);
        if (w.snapshot && !w.bumps.isEmpty())
            store.bumpSnapshotItems(w.bumps, *w.snapshot, w.scanNo);
    } catch (...) {
        done.error = std::current_exception();
        done.unwrittenVersions = std::move(w.versionRows);
    }
    return done;
}

std::unique_ptr<BatchFlusher::Stage> BatchFlusher::take()
{
    auto stage = std::make_unique<Stage>(scan_.job.options);
    stage->taken = std::exchange(batch_.pending, {});
    stage->touched = std::exchange(batch_.touched, {});
    stage->bumps = std::exchange(batch_.tmBumps, {});
    stage->versionRows = std::exchange(batch_.versionRows, {});
    stage->snapshot = scan_.currentSnapshot;
    ++flushCount_;

    const QList<ScanBatch::Pending>& taken = stage->taken;
    stage->outs.resize(size_t(taken.size()));
    std::vector<qsizetype> positions;
    for (qsizetype i = 0; i < taken.size(); ++i)
        if (taken[i].needsExtract)
            positions.push_back(i);
    if (positions.empty())
        return stage;

    stage->captures = positions.size();
    stage->left = positions.size();
    captureCount_ += int(positions.size());
    if (!pool_)
        pool_ = std::make_unique<CapturePool>(captureWorkers(stage->options.lowPriority));
    const std::shared_ptr<const FileCapture> capture = scan_.env.capture;
    Stage* const s = stage.get();
    std::vector<std::function<void()>> jobs;
    jobs.reserve(positions.size());
    for (const qsizetype p : positions) {
        jobs.emplace_back([s, p, capture] {
            const ScanBatch::Pending& item = s->taken[p];
            const ScanOptions& options = s->options;
            Out out;
            if (item.url) {
                try {
                    out.result = capture->extract(*item.url, item.record.ext, item.record.kind, item.record.size,
                                                  options, item.isSymlink, item.isPackage, item.want);
                    if (item.isArchive && item.want.contains(CaptureSignal(CaptureSignal::archiveListing)))
                        out.children = capture->listArchive(*item.url, options.archiveEntryLimit);
                } catch (...) {
                    out = Out{};
                }
                // A capture of a file that has since been removed found
                // nothing, or half of it: such a result is never stored.
                out.gone = DirectoryReader::isGone(FileNames::toNative(*item.url));
            }
            if (!out.gone && !(item.enrich && item.existingID)) {
                const ExtractionResult& res = out.result;
                out.attrsJSON = res.groups.isEmpty() ? std::nullopt : AttributeGroupsJSON::encode(res.groups);
                out.metaText = JSONCoding::searchText(res.groups);
                out.numeric = NumericMetadata::derive(res.groups);
            }
            s->outs[size_t(p)] = std::move(out);
            std::lock_guard lock(s->mutex);
            if (--s->left == 0)
                s->done.notify_all();
        });
    }
    pool_->submit(std::move(jobs));
    return stage;
}

std::unique_ptr<BatchFlusher::Write> BatchFlusher::prepare(Stage& stage)
{
    // The stage is dropped once prepared (its captures are done by then),
    // so its records are moved into the write rather than copied.
    QList<ScanBatch::Pending>& taken = stage.taken;
    auto w = std::make_unique<Write>();
    w->touched = std::move(stage.touched);
    QList<int64_t>& bumps = stage.bumps;
    const ScanJob& job = scan_.job;
    std::vector<std::optional<Out>>& outs = stage.outs;

    if (stage.captures > 0) {
        std::unique_lock lock(stage.mutex);
        if (stage.left > 0) {
            scan_.progress.phase = QStringLiteral("Reading metadata");
            scan_.emitIfDue(true);
            stage.done.wait(lock, [&] { return stage.left == 0; });
            scan_.progress.phase = scan_.summary.snapshotsScanned > 0 || scan_.currentSnapshot
                                       ? QStringLiteral("Time Machine")
                                       : QStringLiteral("Scanning");
        }
    }

    QList<ItemRecord>& inserts = w->inserts;
    QList<std::pair<int64_t, ItemRecord>>& updates = w->updates;
    QList<CatalogStore::Enrichment>& enrichments = w->enrichments;
    QStringList& clearBelow = w->clearBelow; // archives whose stored members this batch replaces
    // New and rewritten items count once their batch is committed: a batch
    // lost to a cancel or a failed write wrote nothing.
    int64_t added = 0;
    int64_t changed = 0;
    const CaptureSignal listing(CaptureSignal::archiveListing);

    for (qsizetype i = 0; i < taken.size(); ++i) {
        ScanBatch::Pending& item = taken[i];
        std::optional<Out>& out = outs[size_t(i)];
        if (out && out->gone) {
            // Its stored row, if any, stays as it was and is judged by the
            // removal marking; nothing of this snapshot is kept for it.
            ++scan_.vanished;
            if (item.existingID)
                bumps.removeOne(*item.existingID);
            stage.versionRows.removeIf(
                [&](const CatalogStore::VersionInput& v) { return v.path == item.record.path; });
            continue;
        }
        if (item.enrich && out && item.existingID) {
            CatalogStore::Enrichment e{*item.existingID, out->result};
            if (item.isArchive && item.want.contains(listing)) {
                clearBelow << item.record.path;
                inserts << archiveRecords(item.record, out->children);
                e.result.captured.insert(listing);
            }
            enrichments << std::move(e);
            continue;
        }
        ItemRecord record = std::move(item.record);
        if (out) {
            const ExtractionResult& res = out->result;
            record.attrsJSON = std::move(out->attrsJSON);
            record.metaText = std::move(out->metaText);
            record.numeric = out->numeric;
            record.contentText = res.contentText;
            record.contentState = res.contentState;
            record.tags = res.tags;
            record.thumbnail = res.thumbnail;
            record.hash = res.hash;
            record.captured = res.captured;
            record.derived = res.derived;
            if (item.isArchive) {
                if (item.existingID)
                    clearBelow << record.path;
                const QList<ItemRecord> members = archiveRecords(record, out->children);
                inserts << members;
                if (!members.isEmpty())
                    record.metaText += QStringLiteral(" archive ") + QString::number(members.size()) +
                                       QStringLiteral(" entries");
                record.captured.insert(listing);
            }
        }
        if (!item.enrich)
            ++(item.existingID ? changed : added);
        if (!item.existingID) {
            inserts << std::move(record);
        } else {
            updates.append({*item.existingID, std::move(record)});
            if (stage.snapshot)
                bumps << *item.existingID;
        }
    }

    w->versionRows = std::move(stage.versionRows);
    w->bumps = std::move(bumps);
    w->snapshot = stage.snapshot;
    w->deviceID = job.deviceID;
    w->volumeID = job.volumeID;
    w->scanNo = job.scanNo;
    w->encoded = CatalogStore::encodeInserts(w->inserts, w->scanNo);
    w->added = added;
    w->changed = changed;
    return w;
}

QList<ItemRecord> BatchFlusher::archiveRecords(const ItemRecord& parent, const QList<ArchiveEntry>& entries) const
{
    const ScanJob& job = scan_.job;
    QList<ItemRecord> out;
    if (entries.isEmpty())
        return out;
    const QString& archive = parent.path;
    QSet<QString> made;

    std::function<void(const QString&)> makeFolder = [&](const QString& rel) {
        if (rel.isEmpty() || made.contains(rel))
            return;
        made.insert(rel);
        const QString up = folderPart(rel);
        makeFolder(up);
        ItemRecord f;
        f.deviceID = job.deviceID;
        f.volumeID = job.volumeID;
        f.parent = up.isEmpty() ? archive : archive + QLatin1Char('/') + up;
        f.path = archive + QLatin1Char('/') + rel;
        f.name = lastComponent(rel);
        f.isDir = true;
        f.kind = ItemKind::folder;
        f.uti = QStringLiteral("public.folder");
        f.inArchive = true;
        out << f;
    };

    for (const ArchiveEntry& e : entries) {
        if (e.isDir) {
            makeFolder(e.path);
            continue;
        }
        const QString up = folderPart(e.path);
        makeFolder(up);
        ItemRecord m;
        m.deviceID = job.deviceID;
        m.volumeID = job.volumeID;
        m.parent = up.isEmpty() ? archive : archive + QLatin1Char('/') + up;
        m.path = archive + QLatin1Char('/') + e.path;
        m.name = lastComponent(e.path);
        m.ext = DirectoryReader::extensionOf(m.name);
        m.size = e.size;
        m.modified = e.modified;
        m.kind = ItemKinds::classify(m.ext, false, false);
        m.inArchive = true;
        out << m;
    }
    return out;
}

} // namespace qm
