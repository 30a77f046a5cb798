#pragma once
// One append-only file of quantised meaning vectors, for one device and one
// embedding backend: a 128-byte header, then fixed rows of item id, locator
// (-1 for the item's own text, else a passage's offset), scale and dim
// signed bytes. Rows are never rewritten; a later row replaces an earlier
// one of the same item and locator, and a later row of an item's own text
// replaces every earlier row of that item, passages included, because an
// item is always indexed whole starting with its text. A row of scale 0 is
// a tombstone: the item has no vector now, and the row itself is never
// scored.
//
// Searching maps the file read-only and indexes the rows appended since the
// last search: one sign bit per dimension, a dead flag, and flat maps from
// (item, locator) and item to rows. Large files are searched through a
// Hamming-distance prefilter on the sign bits before the candidates are
// scored exactly. The index assumes the file only grows; when it holds fewer
// rows than were indexed (changed from outside), the index is rebuilt from
// the file, and no row beyond the current mapping is ever read.
//
// All state is guarded by one mutex: searches run one at a time, appends
// hold it only while writing.
#include "FlatRowMap.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <sys/stat.h>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace qm {

class VectorStoreError : public std::runtime_error {
public:
    enum class Kind {
        file,    // the file system refused: create, open, read, write, sync, map
        corrupt, // the file is not a vector file of this dimension
    };
    VectorStoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class VectorStore {
public:
    struct Entry {
        int64_t itemID = 0;
        int32_t locator = -1;
        std::vector<float> vector;
    };

    struct Hit {
        int64_t itemID = 0;
        int32_t locator = -1;
        float score = 0;
        bool operator==(const Hit&) const = default;
    };

    struct Quantized {
        float scale = 0;
        std::vector<int8_t> q;
        bool operator==(const Quantized&) const = default;
    };

    enum class Mode { none, exact, prefilter };

    // How the last search chose its rows; for tests and the benchmark.
    struct SearchReport {
        Mode mode = Mode::none;
        int64_t candidates = 0; // C of the prefilter
        int64_t scored = 0;     // rows scored in floating point
    };

    static constexpr int kHeaderSize = 128;

    // Creates the file (and its folders) with a fresh header, or checks the
    // header of an existing one. Throws VectorStoreError.
    VectorStore(const QString& path, const QString& model, int dim);
    ~VectorStore();
    VectorStore(const VectorStore&) = delete;
    VectorStore& operator=(const VectorStore&) = delete;

    const QString& path() const { return path_; }
    const QString& model() const { return model_; }
    int dim() const { return dim_; }
    int rowSize() const { return rowSize_; }

    // Normalises, quantises and appends the usable entries in one write and
    // one sync, after cutting off a torn tail. Entries of the wrong length or
    // without a usable norm are dropped. Throws VectorStoreError.
    void append(const std::vector<Entry>& entries);
    // Appends one tombstone per item: its earlier rows stop being found.
    void appendTombstones(std::span<const int64_t> itemIDs);

    // The best hits, one per item, best first. Throws VectorStoreError when
    // the file cannot be mapped.
    std::vector<Hit> search(std::span<const float> query, int k, std::optional<int> candidates = std::nullopt,
                            bool exact = false);

    // Those of `itemIDs` whose newest row is a vector, not a tombstone:
    // the items a search can find now. Indexes new rows as a search does.
    std::vector<int64_t> heldItems(std::span<const int64_t> itemIDs);
    // Those of the items whose latest rows include passages (an item's
    // passage rows follow its own-text row).
    std::vector<int64_t> itemsWithPassages(std::span<const int64_t> itemIDs);

    // Whole rows in the file now (reads only its size).
    int64_t rowCount() const;
    // Empties the index and deletes the file.
    void destroy();

    SearchReport lastSearch() const;
    int64_t loadedRows() const;
    size_t mappedBytes() const;
    // Memory of the index (sign codes, flags, maps), not the mapping.
    size_t indexBytes() const;

    static Quantized quantize(std::span<const float> vector);

private:
    struct RowKey {
        int64_t id = 0;
        int32_t loc = 0;
        bool operator==(const RowKey&) const = default;
    };
    struct RowKeyHash {
        size_t operator()(const RowKey& k) const { return mixBits(uint64_t(k.id) * 0x9e3779b97f4a7c15ULL + uint32_t(k.loc)); }
    };
    struct ItemHash {
        size_t operator()(int64_t id) const { return mixBits(uint64_t(id)); }
    };

    // The items whose newest row is a vector (and, with `isPassage`, a
    // passage's).
    std::vector<int64_t> itemsWhoseLastRow(std::span<const int64_t> itemIDs, bool isPassage);
    void writeRows(const QByteArray& rows);
    void refresh();  // mutex_ held
    void dropIndex(); // mutex_ held
    void unmap();    // mutex_ held
    const unsigned char* row(int64_t r) const { return map_ + kHeaderSize + size_t(r) * size_t(rowSize_); }

    const QString path_;
    const QString model_;
    const int dim_;
    const int rowSize_;
    const int words_;

    mutable std::mutex mutex_;
    const unsigned char* map_ = nullptr; // guarded by mutex_
    size_t mapSize_ = 0;                 // guarded by mutex_
    struct stat mappedFile_ {};          // guarded by mutex_; device and inode of the mapping
    std::vector<uint64_t> binary_;       // guarded by mutex_; words_ per row
    std::vector<uint8_t> dead_;          // guarded by mutex_
    // Previous row of the same item since its last own-text row, or -1: the
    // rows an own-text row retires.
    std::vector<int32_t> itemChain_;            // guarded by mutex_
    FlatRowMap<RowKey, RowKeyHash> latest_;     // guarded by mutex_
    FlatRowMap<int64_t, ItemHash> itemLast_;    // guarded by mutex_
    int64_t loadedRows_ = 0;                    // guarded by mutex_
    SearchReport lastSearch_;                   // guarded by mutex_
};

} // namespace qm
