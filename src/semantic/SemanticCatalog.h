#pragma once
// The meaning-search operations over the catalog: which items still need
// embedding, the marker rows that say an item is done, the cache of open
// vector files, per-device statistics, the meaning query and clearing it
// all. It sits beside the catalog object as catalog search does, using the
// store's queues, its vector folder, lock and cache; it keeps no state of
// its own, so any number of them over one store share everything.
//
// Marker rows: one row of "embeddings" per item and backend with an empty
// vec says the item is handled for that backend (its vectors, if any, are in
// the device's vector file). Rows whose vec is exactly dim bytes are vectors
// of an older format, moved into the file when its store is first opened.
//
// Lock order: the vector lock before the writer queue, never the reverse;
// nothing waits for the vector lock while holding a catalog queue. The
// meaning query waits for the browse queue, so it must not be called from a
// body running on a catalog queue.
#include "VectorStore.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qm {

class CatalogStore;

struct SemanticCandidate {
    struct Passage {
        int offset = 0;
        QString text;
        bool operator==(const Passage&) const = default;
    };
    int64_t id = 0;
    QString text;             // the composed text
    QList<Passage> passages;  // only for fully captured content, when asked
    bool operator==(const SemanticCandidate&) const = default;
};

struct SemanticStats {
    int64_t indexed = 0;  // marker rows of the device for the backend
    int64_t eligible = 0; // files not removed, not folders, not in archives
    int64_t bytes = 0;    // size of the device's vector file for the backend
    bool operator==(const SemanticStats&) const = default;
};

struct MeaningHit {
    int64_t id = 0;
    float score = 0;
    int32_t locator = -1; // -1: the composed text; else the passage's offset
    bool operator==(const MeaningHit&) const = default;
};

class SemanticCatalog {
public:
    static constexpr int kFullContent = 12000;
    static constexpr int kShortContent = 300;

    explicit SemanticCatalog(CatalogStore& store) : store_(store) {}

    CatalogStore& store() const { return store_; }

    // The path of the device's vector file for the backend.
    QString vectorPath(const QString& device, const QString& model) const;

    // The open store of that file, from the cache when it has one of this
    // dimension; a new one moves the device's legacy rows in first. Raises
    // VectorStoreError or the database's error.
    std::shared_ptr<VectorStore> vectorStore(const QString& device, const QString& model, int dim) const;
    // Moves legacy rows of matching length into `store` and empties them.
    void importLegacyVectors(const QString& device, const QString& model, int dim, VectorStore& store) const;

    // Browse queue, blocking: up to `limit` files of the device with an id
    // above `afterID` and without a marker for the backend, oldest id first.
    // A caller going through the device passes the last id it was given, so
    // each page starts where the last ended instead of reading past every
    // item handled before it. Raises the database's error.
    QList<SemanticCandidate> semanticPending(const QString& device, const QString& model, int limit,
                                             bool passages, int64_t afterID = 0) const;

    // Appends the vectors, then marks the items of `markers` and of the
    // vectors. Every item's rows start with its own-text row: an item
    // without one whose earlier rows the file holds (or that has passage
    // rows now) gets a tombstone in its place, so nothing it no longer
    // holds is found. Nothing is marked when the file cannot be written.
    // Raises the first error.
    void storeEmbeddings(const QString& device, const QString& model, int dim,
                         const std::vector<VectorStore::Entry>& vectors, const std::vector<int64_t>& markers) const;

    // The file size here, the counts on the browse queue.
    QFuture<SemanticStats> semanticStats(const QString& device, const QString& model) const;
    // Whether any item of any device is indexed for the backend, on the browse queue.
    QFuture<bool> anyIndexed(const QString& model) const;

    // At most k items closest in meaning to `text` with the current
    // backend, best first, each once with its best row, only items that
    // exist and are not removed, each scoring at least minScore. Absent or
    // empty `deviceIDs` means every device. Never fails: errors give fewer
    // or no hits.
    QList<MeaningHit> semanticTopK(const QString& text, const std::optional<std::set<QString>>& deviceIDs, int k,
                                   float minScore) const;

    // Throws away the device's vector file for the backend (a damaged one
    // cannot be read or appended to) and its marker rows, so that every
    // item of the device is pending again and is embedded into a new file
    // from what the catalog holds. Raises the database's error.
    void discardVectorFile(const QString& device, const QString& model) const;

    // Of the device's items whose full text was captured and that are
    // marked for the backend, those whose vectors hold no passages: they
    // were embedded without them. Raises VectorStoreError or the
    // database's error.
    std::vector<int64_t> itemsWithoutPassages(const QString& device, const QString& model, int dim) const;
    // Removes the markers of the items, which makes them pending again.
    void unmark(const QString& model, const std::vector<int64_t>& ids) const;

    // Deletes every marker row, then every vector file (cached or not).
    // Raises the database's error of the delete, and then changes nothing.
    void clearAllSemantic() const;

private:
    CatalogStore& store_;
};

} // namespace qm
