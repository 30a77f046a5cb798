#pragma once
// One catalogued item as every item query returns it. Every such query
// selects `selectColumns` first (and may add its own columns after them), so
// one reader serves the browser, the inspector, search and drive care.
#include "ItemKind.h"
#include "SQLiteConnection.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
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
