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
#include "CatalogFootprint.h"
#include "DBQueue.h"
#include "SQLiteConnection.h"
#include "ThumbnailStore.h"
#include "TranscriptSegment.h"
#include "VectorFiles.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace qm {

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
    ~CatalogStore();
    CatalogStore(const CatalogStore&) = delete;
    CatalogStore& operator=(const CatalogStore&) = delete;

    // Path of "catalog.sqlite"; its folder is the catalog folder.
    const QString& url() const { return url_; }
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
    // write interleaves: it holds exactly the last committed state.
    void vacuumInto(const QString& destination) const;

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

    // ---- Schema (CatalogSchema.cpp) ----

    // Schema: creates the base layout when missing, then upgrades an older
    // file one version at a time. Both run on the writer connection before
    // any reader opens; each upgrade step is its own transaction.
    static void createSchema(SQLiteConnection& db);
    static void migrate(SQLiteConnection& db);
    static void migrateToV3(SQLiteConnection& db);
    static void migrateToV4(SQLiteConnection& db);
    static void createV4Tables(SQLiteConnection& db);
    static void migrateToV5(SQLiteConnection& db);

private:
    const QString url_;
    const std::unique_ptr<ThumbnailStore> thumbnails_;
    // Declared after the thumbnails so they stop before the store goes away.
    std::unique_ptr<DBQueue> writer_;
    std::unique_ptr<DBQueue> searchQ_;
    std::unique_ptr<DBQueue> browseQ_;
    const VectorFiles vectorFiles_;
    mutable std::mutex vectorLock_;
    mutable VectorCache vectorCache_; // guarded by vectorLock_
};

} // namespace qm
