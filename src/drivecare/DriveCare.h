#pragma once
// The catalog reads of drive care: the baselines and healthy copies an
// integrity verification needs, the copies of one item and the images that
// look like it. They sit beside CatalogStore rather than in it because the
// catalog does not know about drive care; each body is a static function on
// a connection, run on the store's browse queue.
//
// Holds the store by reference and nothing else, so it is as cheap to make
// as to keep; the store must outlive it.
#include "CatalogRow.h"
#include "VerifyReport.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qm {

class CatalogStore;
class SQLiteConnection;

struct SimilarImage {
    int64_t id = 0;
    int distance = 0; // differing bits of the two perceptual fingerprints, 0 to 64
    bool operator==(const SimilarImage&) const = default;
};

class DriveCare {
public:
    static constexpr int copiesLimit = 100;
    static constexpr int similarCandidatesLimit = 50000;

    explicit DriveCare(CatalogStore& store) : store_(store) {}

    CatalogStore& store() const { return store_; }

    // Blocking, on the browse queue: every file of the volume that a
    // verification looks at (present, not a folder, not an archive member,
    // not from a snapshot) after `afterItemID`, by ascending id.
    QList<VerifyBaseline> verifyBaselines(const QString& device, const QString& volume, int64_t afterItemID) const;
    // Blocking, on the browse queue: the devices, ascending, holding a
    // present item other than `excludingItem` with this fingerprint.
    QStringList devicesHoldingHash(const QString& hash, int64_t excludingItem) const;

    // The present items with the item's fingerprint (itself included), at
    // most copiesLimit; the item alone when it has no fingerprint.
    QFuture<QList<CatalogRow>> copiesOfItem(int64_t id) const;
    // Items whose perceptual fingerprint differs from the item's in at most
    // `maxDistance` bits, nearest first, at most `limit`.
    QFuture<QList<SimilarImage>> similarImages(int64_t itemID, int maxDistance, int limit) const;

    static QList<VerifyBaseline> verifyBaselinesOn(SQLiteConnection& c, const QString& device, const QString& volume,
                                                   int64_t afterItemID);
    static QStringList devicesHoldingHashOn(SQLiteConnection& c, const QString& hash, int64_t excludingItem);
    static QList<CatalogRow> copiesOfItemOn(SQLiteConnection& c, int64_t id);
    static QList<SimilarImage> similarImagesOn(SQLiteConnection& c, int64_t itemID, int maxDistance, int limit);

private:
    CatalogStore& store_;
};

} // namespace qm
