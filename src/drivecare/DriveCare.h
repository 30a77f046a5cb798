#pragma once
// The catalog reads of drive care: the baselines and healthy copies an
// integrity verification needs, the copies of one item and the images that
// look like it, folder sizes, the retirement report, single-copy risk and
// the loss of one drive, and the retrieval plan of the wanted list. They sit beside CatalogStore rather than in it because the
// catalog does not know about drive care; each body is a static function on
// a connection, run on the store's browse queue.
//
// Holds the store by reference and nothing else, so it is as cheap to make
// as to keep; the store must outlive it.
#include "CatalogRow.h"
#include "CatalogStore.h"
#include "DrivePacking.h"
#include "FolderAggregate.h"
#include "RetirementReport.h"
#include "RetrievalPlan.h"
#include "RiskReport.h"
#include "VerifyReport.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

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

    // The largest top-level folders of the device, with the files lying in
    // its root as one entry; without a volume, equally named folders of
    // its volumes merge.
    QFuture<QList<FolderAggregate>> folderAggregates(const QString& device, const std::optional<QString>& volume,
                                                     int limit) const;
    // The largest entries directly below `under` (no leading or trailing
    // slash); a file lying there is an entry of its own. Every file of the
    // subtree counts. An empty `under` is the top level.
    QFuture<QList<FolderAggregate>> folderAggregates(const QString& device, const QString& under,
                                                     const std::optional<QString>& volume, int limit) const;
    // `destinations` may include the device itself; it is never packed onto.
    QFuture<DriveRetirementReport> retirementReport(const QString& device,
                                                    const QList<PackDestination>& destinations) const;
    QFuture<RiskReport> riskReport(const QHash<QString, QString>& deviceLabels,
                                   const QSet<QString>& staleDeviceIDs) const;
    // The countable files of the device without a copy on another device.
    QFuture<CatalogStore::FileTotals> lossIfDeviceFails(const QString& device) const;
    // Unknown, removed and repeated ids drop out. An empty list answers at
    // once without touching the catalog.
    QFuture<RetrievalPlan> retrievalPlan(const QList<int64_t>& itemIDs,
                                         const QHash<QString, RetrievalPlan::DeviceMeta>& deviceMeta) const;

    static QList<VerifyBaseline> verifyBaselinesOn(SQLiteConnection& c, const QString& device, const QString& volume,
                                                   int64_t afterItemID);
    static QStringList devicesHoldingHashOn(SQLiteConnection& c, const QString& hash, int64_t excludingItem);
    static QList<CatalogRow> copiesOfItemOn(SQLiteConnection& c, int64_t id);
    static QList<SimilarImage> similarImagesOn(SQLiteConnection& c, int64_t itemID, int maxDistance, int limit);
    static QList<FolderAggregate> folderAggregatesOn(SQLiteConnection& c, const QString& device,
                                                     const std::optional<QString>& volume, int limit);
    static QList<FolderAggregate> folderAggregatesOn(SQLiteConnection& c, const QString& device, const QString& under,
                                                     const std::optional<QString>& volume, int limit);
    static DriveRetirementReport retirementReportOn(SQLiteConnection& c, const QString& device,
                                                    const QList<PackDestination>& destinations);
    static RiskReport riskReportOn(SQLiteConnection& c, const QHash<QString, QString>& deviceLabels,
                                   const QSet<QString>& staleDeviceIDs);
    static CatalogStore::FileTotals lossIfDeviceFailsOn(SQLiteConnection& c, const QString& device);
    static RetrievalPlan retrievalPlanOn(SQLiteConnection& c, const QList<int64_t>& itemIDs,
                                         const QHash<QString, RetrievalPlan::DeviceMeta>& deviceMeta);

    // "Has a copy on another device" for the counted row `i`, as one condition
    // whose two halves each an index can serve: the fingerprint half on
    // items_hash, the name-and-size half on the partial items_dupkey (the
    // literal o.size>0, implied by the counted i.size>0, is what lets the
    // planner take it). Joining both tests with one OR inside one EXISTS
    // would scan the whole items table once per file.
    static QString hasCopyCondition();
    // The statements of the loss figure and the retirement report, kept
    // whole so their query plans can be checked.
    static QString lossStatement();
    static QString retirementStatement();
    // The LIKE pattern of the subtree below `under`: "%", "_" and the escape
    // backslash taken literally.
    static QString subtreePattern(const QString& under);

private:
    CatalogStore& store_;
};

} // namespace qm
