#pragma once
// One catalogued item as every item query returns it. Every such query
// selects `selectColumns` first (and may add its own columns after them), so
// one reader serves the browser, the inspector, search and drive care.
#include "ItemKind.h"
#include "SQLiteConnection.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace qm {

struct CatalogRow {
    // The items columns under the alias `i`, in field order.
    static const QString selectColumns;
    static constexpr int columnCount = 25;

    int64_t id = 0;
    QString deviceID;
    QString volumeID;
    QString parent;
    QString path;
    QString name;
    QString ext;
    bool isDir = false;
    int64_t size = 0;
    std::optional<QDateTime> created;
    std::optional<QDateTime> modified;
    ItemKind kind = ItemKind::other;
    std::optional<QString> uti;
    std::optional<QString> hash;
    bool inArchive = false;
    int64_t snapCount = 0;
    std::optional<QDateTime> snapFirst;
    std::optional<QDateTime> snapLast;
    bool hasThumb = false;
    QDateTime firstSeen;
    QDateTime lastSeen;
    bool deleted = false; // the latest scan of its volume did not find it
    std::optional<QDateTime> removedAt;
    int64_t firstScan = 0;
    int64_t lastScan = 0;

    CatalogRow() = default;
    // Reads columns 0..24 of the statement's current row; never steps it.
    explicit CatalogRow(const SQLiteConnection::Statement& row);

    // Opens like a folder in the device browser: folders, archives and
    // sparse bundles (the extension exactly "sparsebundle").
    bool isContainer() const;
    // `modified`, or 1 January of year 1 when absent, for sorting.
    QDateTime modifiedDate() const;
    QString kindName() const;

    bool operator==(const CatalogRow&) const = default;
};

// Reads the rows of one statement as CatalogRow does, for long runs of
// rows: the texts that repeat from row to row (device, volume, extension,
// kind, type identifier) and the dates that do (a scan's time is the first
// and last seen date of every row it wrote; created and modified are often
// the same) are made once and shared by the rows that hold the same value,
// instead of each row converting and allocating its own. The rows are equal
// to CatalogRow's in every field, dates in the same zone.
class CatalogRowReader {
public:
    CatalogRow read(const SQLiteConnection::Statement& row);

private:
    // The last N distinct values made from one column's bytes, the newest
    // replacing the oldest.
    template <class Value, int N>
    struct Recent {
        struct Slot {
            QByteArray bytes;
            Value value{};
        };
        Slot entries[N];
        int used = 0;
        int next = 0;

        template <class Make>
        Value get(const char* p, int n, Make make)
        {
            for (int k = 0; k < used; ++k)
                if (entries[k].bytes.size() == n && std::memcmp(entries[k].bytes.constData(), p, size_t(n)) == 0)
                    return entries[k].value;
            Slot& slot = entries[next];
            next = (next + 1) % N;
            used = std::min(used + 1, N);
            slot.bytes = QByteArray(p, n);
            slot.value = make();
            return slot.value;
        }
    };
    using TextColumn = Recent<QString, 4>;

    static QString text(const SQLiteConnection::Statement& row, int col, TextColumn& memo);
    static std::optional<QString> optText(const SQLiteConnection::Statement& row, int col, TextColumn& memo);
    QDateTime date(double seconds);
    std::optional<QDateTime> optDate(const SQLiteConnection::Statement& row, int col);
    ItemKind kind(const SQLiteConnection::Statement& row, int col);

    TextColumn device_, volume_, ext_, uti_;
    Recent<ItemKind, 8> kinds_;
    Recent<QDateTime, 8> dates_;
};

// One line of the device browser's outline.
struct BrowserRow {
    CatalogRow row;
    int depth = 0;

    int64_t id() const { return row.id; }
    QString name() const { return row.name; }
    int64_t size() const { return row.size; }
    QDateTime modifiedDate() const { return row.modifiedDate(); }
    QString kindName() const { return row.kindName(); }

    bool operator==(const BrowserRow&) const = default;
};

} // namespace qm
