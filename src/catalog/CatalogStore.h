#pragma once
// The one catalog database object. Every query and writer of the catalog is
// one of its operations; they are grouped by subject in separate source files
// (schema, opening, writer, queries...).
//
// It stands for "catalog.sqlite" in the catalog folder, opened through three
// connections, each owned by its own serial queue: `writer` for every write,
// `searchQ` for searches and `browseQ` for every other read. Write-ahead
// logging lets the readers see the last committed state while a write runs,
// so a search never waits for a scan batch nor a scan for a search. A body
// given to one queue never calls into the same queue.
//
// Made once at start-up and kept for the whole process; there is no reopen.
#include "AttributeGroups.h"
#include "CaptureSignal.h"
#include "CatalogChange.h"
#include "CatalogResults.h"
#include "CatalogRow.h"
#include "DeviceInfoRow.h"
#include "ScanCostModel.h"
#include "CatalogFootprint.h"
#include "DBQueue.h"
#include "GroupedWrites.h"
#include "WalCheckpointer.h"
#include "ExtractionResult.h"
#include "ItemRecord.h"
#include "SQLiteConnection.h"
#include "ThumbnailStore.h"
#include "TranscriptSegment.h"
#include "VectorFiles.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm {

class StopRequest; // asks long work on the catalog to end early (StopRequest.h)
class TempFolderVfs; // where the writer's sorts write their runs (TempFolderVfs.h)
class VectorStore; // one open vector file; opened and used by meaning search

class CatalogStore {
public:
    static constexpr int schemaVersion = 5;

    // ---- Opening and connections (CatalogStoreOpen.cpp) ----

    // Creates the folder when missing (raising std::filesystem's error when
    // it cannot), opens the writer, brings the schema up to date on it, and
    // only then opens the two readers, so they never see an older layout.
    // Raises the first error met (SQLiteError for the database); whatever
    // was opened before is closed again.
    explicit CatalogStore(const QString& directory);
    // readOnly: for a process that reads while another one writes. Nothing
    // is created or upgraded, every connection refuses writes (query_only),
    // and a catalog at any other schema version than this one is refused.
    enum class OpenMode { readWrite, readOnly };
    CatalogStore(const QString& directory, OpenMode mode);
    ~CatalogStore();
    CatalogStore(const CatalogStore&) = delete;
    CatalogStore& operator=(const CatalogStore&) = delete;

    // The file in the catalog folder that the search index file's renewer
    // (a background process that only reads the catalog) holds an exclusive
    // lock on (flock) for as long as it has the catalog open. While it is
    // held, a log beside the catalog is that reader's, not one left by a
    // process that ended without closing the catalog.
    static const QString renewerLockName;

    // Path of "catalog.sqlite"; its folder is the catalog folder.
    const QString& url() const { return url_; }
    bool isReadOnly() const { return readOnly_; }
    QString directory() const;

    ThumbnailStore& thumbnails() const { return *thumbnails_; }
    DBQueue& writer() const { return *writer_; }
    DBQueue& searchQ() const { return *searchQ_; }
    DBQueue& browseQ() const { return *browseQ_; }

    const VectorFiles& vectorFiles() const { return vectorFiles_; }
    using VectorCache = std::unordered_map<QString, std::shared_ptr<VectorStore>>;
    std::mutex& vectorLock() const { return vectorLock_; }
    VectorCache& vectorCache() const { return vectorCache_; } // only under vectorLock()

    // A compact, self-contained copy of the live catalog at `destination`
    // (an existing file there is replaced), made on the writer queue so no
    // write interleaves: it holds exactly the last committed state. Once
    // `stop` is requested it raises "interrupted" (StopRequest.h), leaving
    // what was written at `destination` to the caller.
    void vacuumInto(const QString& destination, StopRequest* stop = nullptr) const;

    // Empties the page caches of the writer's and the readers' connections,
    // each on its own queue, after work that read the whole catalog once (a
    // backup's check and copy fill the writer's cache to its limit, and it
    // would hold that for as long as the program runs). Pages are read
    // again from the file when next needed. Blocks until done.
    void releaseCachedPages() const;

    // ---- Change listener (CatalogChange.h) ----

    // One listener (the search accelerator) learns after each committed
    // write which rows it touched, on the thread that made the write,
    // before the write call returns. A write that rolls back tells nothing.
    // Null removes it. While one is set, deletions also read the ids they
    // remove, which costs one extra read per deletion.
    using ChangeListener = std::function<void(const CatalogChange&)>;
    void setChangeListener(ChangeListener listener);
    bool hasChangeListener() const;
    // For rows inserted through insertItem() on the writer by others (an
    // import), once their transaction has committed: tells the listener
    // that rows above every earlier id are new.
    void announceInsertedRows() const;

    // ---- Footprint of the catalog folder (CatalogFootprint.cpp) ----

    // Touches only the file system, on the calling thread; never fails.
    CatalogFootprint footprint() const;

    // ---- Results of the item writer and the inspector's detail read ----

    struct BatchResult {
        int64_t inserted = 0;
        int64_t updated = 0;
        bool operator==(const BatchResult&) const = default;
    };

    struct ItemDetail {
        struct Tag {
            QString tag;
            bool user = false; // added by the user, not by a scan
            bool operator==(const Tag&) const = default;
        };
        AttributeGroups groups; // empty when attrs is absent or not such an object
        QList<Tag> tags;        // ascending by tag
        QString note;           // empty when none
        std::optional<QString> place;
        std::optional<QString> labels;
        std::optional<QString> ocr;
        std::optional<uint64_t> dhash;
        QList<TranscriptSegment> transcript; // the first 200 by start time
        bool operator==(const ItemDetail&) const = default;
    };

    // ---- Capture coverage (CatalogCoverage.cpp), browse queue ----

    struct SignalCoverage {
        CaptureSignal signal;
        int64_t eligible = 0; // items the signal applies to
        int64_t captured = 0; // of those, the items that hold it
        bool operator==(const SignalCoverage&) const = default;
    };
    // One line per signal of CaptureSignal::all(), in that order.
    QFuture<QList<SignalCoverage>> captureCoverage(const QString& device, const QStringList& contentExtensions,
                                                   bool ocrAllImages) const;
    // Items a rescan would have to enrich to hold every wanted signal.
    QFuture<int64_t> itemsMissing(CaptureSignal wanted, const QString& device, const QStringList& contentExtensions,
                                  bool ocrAllImages) const;
    QFuture<ScanCostModel::Mix> scanMix(const QString& device) const;

    // ---- Items, folders, tags and notes (CatalogQueries.cpp) ----

    enum class BrowseSort { name, kind, size, modified };
    static QString toRaw(BrowseSort sort);
    static std::optional<BrowseSort> browseSortFromRaw(const QString& raw);
    static constexpr int childrenLimit = 50000;

    // Browse queue: folders first, then the sort; at most childrenLimit rows.
    QFuture<QList<CatalogRow>> children(const QString& device, const QString& volume, const QString& parent,
                                        BrowseSort sort, bool ascending, bool includeRemoved) const;
    QFuture<std::optional<CatalogRow>> item(int64_t id) const;
    // In no particular order; unknown ids are skipped, repeated ids collapse.
    QFuture<QList<CatalogRow>> items(const QList<int64_t>& ids) const;
    QFuture<ItemDetail> detail(int64_t id) const;
    // Writer queue, blocking. The edit and the refresh of the item's
    // full-text tags commit together.
    void addTag(int64_t itemID, const QString& tag) const;
    void removeTag(int64_t itemID, const QString& tag) const;
    void setNote(int64_t itemID, const QString& note) const;
    struct TagCount {
        QString tag;
        int64_t count = 0;
        bool operator==(const TagCount&) const = default;
    };
    QFuture<QList<TagCount>> allTags() const;
    QFuture<int64_t> totalItemCount() const;
    // Browse queue, blocking for the whole stream: every row of the device in
    // id order with its attributes text. A failing handler stops the stream
    // and its error is raised; so is a failing step, so a cut-short export
    // never looks complete.
    using StreamHandler = std::function<void(const CatalogRow&, const std::optional<QString>& attrs)>;
    void streamItems(const QString& device, const StreamHandler& handler) const;

    // Query bodies, usable on any connection (tests, backups of copies).
    static QList<CatalogRow> childrenOn(SQLiteConnection& c, const QString& device, const QString& volume,
                                        const QString& parent, BrowseSort sort, bool ascending, bool includeRemoved);
    static QList<CatalogRow> itemsOn(SQLiteConnection& c, const QList<int64_t>& ids);
    // The catalog's search stamp (see SQLiteConnection::watchSearchTables),
    // empty when it has none.
    static QByteArray searchStampOn(SQLiteConnection& c);
    static ItemDetail detailOn(SQLiteConnection& c, int64_t id);

    // ---- Statistics, snapshots and duplicates (CatalogStats.cpp), browse queue ----

    struct FileTotals {
        int64_t files = 0;
        int64_t bytes = 0;
        bool operator==(const FileTotals&) const = default;
    };
    QFuture<QList<KindStat>> kindBreakdown(const QString& device) const;
    // By machine, newest first.
    QFuture<QList<SnapshotInfo>> snapshots(const QString& device) const;
    // Files whose every copy lies on one device, counted once each.
    QFuture<FileTotals> singleDeviceStats() const;
    QFuture<QList<DuplicateGroup>> duplicateGroups(int64_t minSize, bool onlyOneDevice, int limit) const;
    static constexpr int duplicateMembersLimit = 200;
    QFuture<QList<CatalogRow>> duplicateMembers(const DuplicateGroup& group) const;

    static QList<DuplicateGroup> duplicateGroupsOn(SQLiteConnection& c, int64_t minSize, bool onlyOneDevice,
                                                   int limit);
    static FileTotals singleDeviceStatsOn(SQLiteConnection& c);

    // ---- Device-info mirror (CatalogDeviceInfo.cpp), writer queue, blocking ----

    // Replaces the whole table in one transaction; a failure leaves it as it was.
    void replaceDeviceInfo(const QList<DeviceInfoRow>& rows) const;
    void recordVerification(const QString& device, const QDateTime& at, const QString& summary) const;

    // ---- Schema (CatalogSchema.cpp) ----

    // Schema: creates the base layout when missing, then upgrades an older
    // file one version at a time. Both run on the writer connection before
    // any reader opens; each upgrade step is its own transaction.
    void openReadOnly();
    static void createSchema(SQLiteConnection& db);
    static void migrate(SQLiteConnection& db);
    static void migrateToV3(SQLiteConnection& db);
    static void migrateToV4(SQLiteConnection& db);
    static void createV4Tables(SQLiteConnection& db);
    static void migrateToV5(SQLiteConnection& db);

    // ---- Item writer, subtree and removal operations, enrichment, versions,
    // transcripts and companion rows (CatalogWriter.cpp, CatalogSubtree.cpp,
    // CatalogEnrichment.cpp, CatalogCompanions.cpp) ----
    //
    // Every writer runs synchronously on `writer` and raises SQLiteError;
    // multi-statement writes are one "BEGIN IMMEDIATE" transaction each,
    // rolled back whole on any error. Thumbnail files are removed only after
    // the transaction that dropped their rows has committed.

    // Present rows of one device: folders and archive members counted,
    // archive members' bytes not.
    struct DeviceTotals {
        int64_t count = 0;
        int64_t bytes = 0;
        bool operator==(const DeviceTotals&) const = default;
    };

    // Newly captured values for an existing row.
    struct Enrichment {
        int64_t id = 0;
        ExtractionResult result;
        bool operator==(const Enrichment&) const = default;
    };

    // One version of a file inside one Time Machine snapshot.
    struct VersionInput {
        QString device;
        QString volume;
        QString path;
        QDateTime date; // the snapshot's date
        int64_t size = 0;
        std::optional<QDateTime> mtime;
        int64_t inode = 0;
        QString machine;
        bool operator==(const VersionInput&) const = default;
    };

    // The statement values of a batch's new rows, worked out before the
    // batch reaches the writer (on the caller's thread), so that the
    // writer's own time goes to SQLite: the item rows and full-text rows of
    // each run of `rowsPerRun` inserts, without what only the writer knows
    // (the write time, the ids).
    struct EncodedInserts {
        static constexpr qsizetype rowsPerRun = 32;
        int64_t scanNo = 0;
        std::vector<SQLiteConnection::EncodedParams> items;
        std::vector<SQLiteConnection::EncodedParams> fullText;
    };
    static EncodedInserts encodeInserts(const QList<ItemRecord>& inserts, int64_t scanNo);

    int64_t newScanNo(const QString& deviceID);
    // Rows marked removed are included, with `deleted` set.
    QHash<QString, ExistingItem> existingChildren(const QString& device, const QString& volume,
                                                  const QString& parent);
    BatchResult writeBatch(const QList<ItemRecord>& inserts, const QList<std::pair<int64_t, ItemRecord>>& updates,
                           const QList<int64_t>& touched, int64_t scanNo, const QDateTime& now);
    // The same batch, which first deletes the rows strictly below each path
    // of `clearBelow` (archives whose member rows the batch replaces) with
    // their companion rows, inside the batch's own transaction: a batch that
    // fails keeps the old members.
    // `encoded`, when given, holds encodeInserts(inserts, scanNo).
    BatchResult writeBatch(const QString& device, const QString& volume, const QStringList& clearBelow,
                           const QList<ItemRecord>& inserts, const QList<std::pair<int64_t, ItemRecord>>& updates,
                           const QList<int64_t>& touched, int64_t scanNo, const QDateTime& now,
                           const EncodedInserts* encoded = nullptr);

    // ---- First scans of an empty volume (CatalogBulkLoad.cpp) ----
    // Whether the volume has no row at all, whether it has none below the
    // folder `dirPath` (a non-empty path), whether every row of the catalog
    // is the volume's, and how many rows the catalog holds.
    bool volumeIsEmpty(const QString& device, const QString& volume);
    bool subtreeIsEmpty(const QString& device, const QString& volume, const QString& dirPath);
    bool holdsOnlyVolume(const QString& device, const QString& volume);
    int64_t itemCount();
    // A first scan inserts faster without the indexes that only searches and
    // listings use: these drop them and build them again in one transaction
    // (building is a no-op where they exist). Every read-write opening of
    // the store builds missing ones too, so a scan that never got to build
    // them again leaves nothing missing for long. The location, folder and
    // device indexes always stay: scans and removal marking read through them.
    // `keepPartial` keeps the indexes of the rows that have a hash or a date
    // taken too: a scan that captures nothing gives its rows neither, so
    // they cost its inserts nothing, and building them would cost a pass
    // over the whole table each.
    void suspendSearchIndexes(bool keepPartial = false);
    // New items of this volume that have nothing but their name, path,
    // extension and kind to index get their full-text rows from their item
    // rows when restoreSearchIndexes() runs; they are found by name until
    // then, and by every word once it ends.
    void stageFullText(const QString& device, const QString& volume);
    void restoreSearchIndexes();

    // ---- Batches that share transactions (GroupedWrites.h, CatalogGroupedWrites.cpp) ----
    // From begin to end, writeBatch() calls share transactions of up to
    // `rowLimit` rows and `secondsLimit` seconds; each is told to the change
    // listener once its transaction has committed, by the writeBatch() call
    // that finds it committed or by endGroupedWrites(). End raises the
    // error of a commit that lost batches (the scan then failed). New items
    // of the volume with nothing but their name, path, extension and kind
    // to index get their full-text rows from their item rows, in one go
    // just before each commit.
    void beginGroupedWrites(const QString& device, const QString& volume, int64_t rowLimit, double secondsLimit);
    void endGroupedWrites();

    // `dirPath` is a non-empty folder path; its subtree is the folder's own
    // row and every row below "dirPath/".
    void touchSubtree(const QString& device, const QString& volume, const QString& dirPath, int64_t scanNo,
                      const QDateTime& now);
    // For a folder that could not be read this scan: marks its present rows
    // seen (last scan and last seen only) and leaves removed rows removed.
    void touchProtectedSubtree(const QString& device, const QString& volume, const QString& dirPath,
                               int64_t scanNo, const QDateTime& now);
    // Rows strictly below `dirPath` whose last snapshot is older than `snapDate`.
    void bumpSnapshotSubtree(const QString& device, const QString& volume, const QString& dirPath,
                             const QDateTime& snapDate, int64_t scanNo);
    void bumpSnapshotItems(const QList<int64_t>& ids, const QDateTime& snapDate, int64_t scanNo);
    // Rows strictly below `dirPath` with every companion row; the folder's own row stays.
    void deleteSubtree(const QString& device, const QString& volume, const QString& dirPath);
    // True when a folder row was created, false when one existed (it is then marked seen).
    bool ensureDirectory(const QString& device, const QString& volume, const QString& path, int64_t scanNo);
    // Rows this scan did not see, below `subtree` when it is given and not
    // empty; returns how many were newly marked. Rows another scan wrote
    // after this one began are never marked by it.
    int64_t markRemoved(const QString& device, const QString& volume, const std::optional<QString>& subtree,
                        int64_t scanNo, const QDateTime& now);
    void recordSnapshot(const QString& device, const QString& volume, const QString& machine, const QString& name,
                        const QDateTime& date, int64_t fileCount);
    QSet<QString> knownSnapshotNames(const QString& device, const QString& volume, const QString& machine);
    DeviceTotals stats(const QString& device);
    // Every row of the device's items in every table, its snapshots, scans
    // and versions; the device-info mirror row stays.
    void deleteDevice(const QString& device);

    void writeEnrichment(const QList<Enrichment>& items, int64_t scanNo, const QDateTime& now);
    void recordVersions(const QList<VersionInput>& versions);
    // On `browseQ`, in ascending start order.
    QFuture<QList<TranscriptSegment>> transcriptSegments(int64_t itemID);
    // The first segment holding every word, else the first holding any, else none.
    QFuture<std::optional<TranscriptSegment>> transcriptMoment(int64_t itemID, const QStringList& words);
    // The search behind transcriptMoment: words lower-cased without a
    // locale, matched as substrings; empty words are dropped.
    static std::optional<TranscriptSegment> findMoment(const QList<TranscriptSegment>& segments,
                                                       const QStringList& words);

    // One record written exactly as writeBatch writes an insert, inside the
    // caller's own transaction on the writer connection: for a write that
    // must land whole across many items and devices (an import).
    static void insertItem(const ItemRecord& r, SQLiteConnection& c, int64_t scanNo, const QDateTime& now,
                           ThumbnailStore& thumbs, QList<int64_t>& staleThumbs);

    // Companion rows of one item, run inside the caller's transaction on the
    // writer connection.
    static void writeContent(int64_t id, const std::optional<QString>& text, SQLiteConnection& c);
    static void writeTags(int64_t id, const QStringList& tags, SQLiteConnection& c);
    // The full-text tags column of an item: its tags, then its note.
    static QString fullTextTags(int64_t id, SQLiteConnection& c);
    static void refreshFTSTags(int64_t id, SQLiteConnection& c);
    static void writeSignals(int64_t id, const ItemSignals& s, SQLiteConnection& c);
    static void clearSignals(int64_t id, SQLiteConnection& c);
    static void writeTranscript(int64_t id, const QList<TranscriptSegment>& segments, SQLiteConnection& c);
    static void clearTranscript(int64_t id, SQLiteConnection& c);

private:
    void notifyChange(const CatalogChange& change) const;
    // What the committed grouped batches left to do, on the calling thread:
    // what they changed is told as one change, since one commit made it.
    void runCommitted();
    // While set on a thread, what notifyChange() is given on it is added
    // to `into` instead of being told.
    static void gatherChanges(CatalogChange* into);

    const QString url_;
    bool readOnly_ = false;
    const std::unique_ptr<ThumbnailStore> thumbnails_;
    // Before the writer, which commits what is left open as it stops.
    GroupedWrites groups_;
    // The writer connection's VFS: it outlives the writer.
    std::unique_ptr<TempFolderVfs> tempFiles_;
    // Declared after the thumbnails so they stop before the store goes away.
    std::unique_ptr<DBQueue> writer_;
    std::unique_ptr<DBQueue> searchQ_;
    std::unique_ptr<DBQueue> browseQ_;
    // Declared after the queues so it hands the writer its own checkpoints
    // back before the writer's connection closes.
    std::unique_ptr<WalCheckpointer> checkpointer_;
    const VectorFiles vectorFiles_;
    mutable std::mutex vectorLock_;
    mutable VectorCache vectorCache_; // guarded by vectorLock_
    mutable std::mutex listenerLock_;
    std::shared_ptr<const ChangeListener> listener_; // guarded by listenerLock_

    // ---- Item writer internals (CatalogWriter.cpp, CatalogSubtree.cpp, CatalogEnrichment.cpp) ----
    // `staleThumbs` collects the ids of rows replaced at the same location,
    // whose previews go once the batch has committed.
    static void insert(const ItemRecord& r, SQLiteConnection& c, int64_t scanNo, double now,
                       ThumbnailStore& thumbs, QList<int64_t>& staleThumbs);
    // insert() for every record in order, with the same end state; runs of
    // new locations share one statement.
    static void insertAll(const QList<ItemRecord>& records, SQLiteConnection& c, int64_t scanNo, double now,
                          ThumbnailStore& thumbs, QList<int64_t>& staleThumbs, const EncodedInserts* encoded);
    static void update(int64_t id, const ItemRecord& r, SQLiteConnection& c, int64_t scanNo, double now,
                       ThumbnailStore& thumbs);
    // enrich writes all of an enrichment but its full-text row, which
    // enrichFullText writes once the whole batch's other writes are done.
    static void enrich(const Enrichment& e, SQLiteConnection& c, int64_t scanNo, double now, ThumbnailStore& thumbs);
    static void enrichFullText(const Enrichment& e, SQLiteConnection& c);
    // deleteSubtree's statements inside the caller's transaction; gives the
    // ids whose preview files go once it has committed.
    // `removed`, when given, receives the ids of the deleted rows.
    static QList<int64_t> deleteSubtreeRows(const QString& device, const QString& volume, const QString& dirPath,
                                            SQLiteConnection& c, QList<int64_t>* removed = nullptr);
    void touchSubtreeSelfOnly(const QString& device, const QString& volume, const QString& path, int64_t scanNo);
};

} // namespace qm
