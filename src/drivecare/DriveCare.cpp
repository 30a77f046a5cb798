/*
 * Answers the item-level questions of drive care from the items and item_signals tables: what a
 * verification compares against, which devices hold a fingerprint, and which items equal or
 * resemble a given one. Each member function only passes its arguments to the static function of
 * the same name ending in On, which runs on the store's browse queue with the connection it gets
 * there. Two of them wait for the answer through sync, the other two return a future from run. The
 * static functions hold the SQL and use no member state.
 */
#include "DriveCare.h"

#include "CatalogStore.h"
#include "SQLiteConnection.h"

#include <algorithm>
#include <bit>

namespace qm {

QList<VerifyBaseline> DriveCare::verifyBaselines(const QString& device, const QString& volume,
                                                 int64_t afterItemID) const
{
    // The lambda may borrow the arguments by reference because this call blocks until it has run.
    return store_.browseQ().sync(
        [&](SQLiteConnection& c) { return verifyBaselinesOn(c, device, volume, afterItemID); });
}

QStringList DriveCare::devicesHoldingHash(const QString& hash, int64_t excludingItem) const
{
    return store_.browseQ().sync([&](SQLiteConnection& c) { return devicesHoldingHashOn(c, hash, excludingItem); });
}

QFuture<QList<CatalogRow>> DriveCare::copiesOfItem(int64_t id) const
{
    // The id is captured by value, since the query may run after this call has returned. The same
    // holds for similarImages.
    return store_.browseQ().run([id](SQLiteConnection& c) { return copiesOfItemOn(c, id); });
}

QFuture<QList<SimilarImage>> DriveCare::similarImages(int64_t itemID, int maxDistance, int limit) const
{
    return store_.browseQ().run(
        [=](SQLiteConnection& c) { return similarImagesOn(c, itemID, maxDistance, limit); });
}

QList<VerifyBaseline> DriveCare::verifyBaselinesOn(SQLiteConnection& c, const QString& device, const QString& volume,
                                                   int64_t afterItemID)
{
    QList<VerifyBaseline> out;
    // The id test is exclusive and the order ascending, so a verification that stopped after id 8
    // goes on with the next higher id when 8 is passed in.
    c.query(QStringLiteral("SELECT id, path, size, modified, hash FROM items\n"
                           "WHERE device_id=? AND volume_id=? AND id>? AND is_dir=0 AND deleted=0 AND in_archive=0 "
                           "AND snap_count=0\n"
                           "ORDER BY id"),
            {device, volume, qint64(afterItemID)}, [&](SQLiteConnection::Statement& r) {
                VerifyBaseline b;
                b.itemID = r.int64(0);
                b.path = r.text(1);
                b.size = r.int64(2);
                // Time and hash stay unset for NULL, which is not the same as 0 or an empty text:
                // an unset hash later means that there is no baseline.
                b.modified = r.optReal(3);
                b.hash = r.optText(4);
                out.append(std::move(b));
            });
    return out;
}

QStringList DriveCare::devicesHoldingHashOn(SQLiteConnection& c, const QString& hash, int64_t excludingItem)
{
    QStringList out;
    // Only the one row is excluded, not its device: a second item with the same hash on that
    // device still lists it.
    c.query(QStringLiteral("SELECT DISTINCT device_id FROM items WHERE hash=? AND id<>? AND deleted=0 "
                           "ORDER BY device_id"),
            {hash, qint64(excludingItem)}, [&](SQLiteConnection::Statement& r) { out.append(r.text(0)); });
    return out;
}

QList<CatalogRow> DriveCare::copiesOfItemOn(SQLiteConnection& c, int64_t id)
{
    std::optional<QString> hash;
    bool first = true;
    c.query(QStringLiteral("SELECT hash FROM items WHERE id=?"), {qint64(id)}, [&](SQLiteConnection::Statement& r) {
        if (first)
            hash = r.optText(0);
        first = false;
    });
    QList<CatalogRow> rows;
    const auto read = [&](SQLiteConnection::Statement& r) { rows.append(CatalogRow(r)); };
    // An unknown id also ends up in the second query, which then yields no row.
    if (hash && !hash->isEmpty())
        c.query(QStringLiteral("SELECT ") + CatalogRow::selectColumns
                    + QStringLiteral(" FROM items i WHERE i.hash=? AND i.deleted=0 LIMIT ")
                    + QString::number(copiesLimit),
                {*hash}, read);
    else
        c.query(QStringLiteral("SELECT ") + CatalogRow::selectColumns + QStringLiteral(" FROM items i WHERE i.id=? LIMIT 1"),
                {qint64(id)}, read);
    return rows;
}

QList<SimilarImage> DriveCare::similarImagesOn(SQLiteConnection& c, int64_t itemID, int maxDistance, int limit)
{
    std::optional<int64_t> own;
    bool first = true;
    c.query(QStringLiteral("SELECT dhash FROM item_signals WHERE item_id=?"), {qint64(itemID)},
            [&](SQLiteConnection::Statement& r) {
                if (first)
                    own = r.optInt64(0);
                first = false;
            });
    if (!own)
        return {};
    // The fingerprint is 64 bits kept in a signed column: compare the bit
    // patterns, so a negative value is just another pattern.
    const auto pattern = static_cast<uint64_t>(*own);
    QList<SimilarImage> near;
    c.query(QStringLiteral("SELECT item_id, dhash FROM item_signals\n"
                           "WHERE dhash IS NOT NULL AND item_id!=? LIMIT ")
                + QString::number(similarCandidatesLimit),
            {qint64(itemID)}, [&](SQLiteConnection::Statement& r) {
                // Each differing bit is a 1 after the XOR: 1011 and 0010 give 1001, a distance of
                // 2, which a maxDistance of 2 still accepts.
                const int distance = std::popcount(pattern ^ static_cast<uint64_t>(r.int64(1)));
                if (distance <= maxDistance)
                    near.append({r.int64(0), distance});
            });
    std::stable_sort(near.begin(), near.end(),
                     [](const SimilarImage& a, const SimilarImage& b) { return a.distance < b.distance; });
    // A negative limit counts as 0 and gives an empty list.
    if (near.size() > std::max(limit, 0))
        near.resize(std::max(limit, 0));
    return near;
}

} // namespace qm
