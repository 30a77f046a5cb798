#pragma once
// Everything the inspector reads from and writes to the catalog, behind one
// interface so its loading sequence can be driven by a fake in tests. The
// catalog's own source reads on the browse queue and runs the blocking tag
// and note writes of the writer queue on a worker thread, so the window
// never waits behind a scan batch; each future ends with the write's error
// when it fails.
#include "CatalogRow.h"
#include "CatalogStore.h"
#include "DriveCare.h"
#include "TranscriptSegment.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

class InspectorSource {
public:
    virtual ~InspectorSource() = default;

    virtual QFuture<CatalogStore::ItemDetail> detail(int64_t id) = 0;
    virtual QFuture<std::optional<CatalogRow>> item(int64_t id) = 0;
    virtual QFuture<QList<CatalogRow>> items(const QList<int64_t>& ids) = 0;
    virtual QFuture<QList<CatalogRow>> copiesOfItem(int64_t id) = 0;
    virtual QFuture<QList<SimilarImage>> similarImages(int64_t id, int maxDistance, int limit) = 0;
    virtual QFuture<std::optional<TranscriptSegment>> transcriptMoment(int64_t id, const QStringList& words) = 0;

    virtual QFuture<void> addTag(int64_t id, const QString& tag) = 0;
    virtual QFuture<void> removeTag(int64_t id, const QString& tag) = 0;
    virtual QFuture<void> setNote(int64_t id, const QString& note) = 0;
};

// The live catalog; the store must outlive the source and its futures.
class CatalogInspectorSource final : public InspectorSource {
public:
    explicit CatalogInspectorSource(CatalogStore& store) : store_(store), care_(store) {}

    QFuture<CatalogStore::ItemDetail> detail(int64_t id) override { return store_.detail(id); }
    QFuture<std::optional<CatalogRow>> item(int64_t id) override { return store_.item(id); }
    QFuture<QList<CatalogRow>> items(const QList<int64_t>& ids) override { return store_.items(ids); }
    QFuture<QList<CatalogRow>> copiesOfItem(int64_t id) override { return care_.copiesOfItem(id); }
    QFuture<QList<SimilarImage>> similarImages(int64_t id, int maxDistance, int limit) override
    {
        return care_.similarImages(id, maxDistance, limit);
    }
    QFuture<std::optional<TranscriptSegment>> transcriptMoment(int64_t id, const QStringList& words) override
    {
        return store_.transcriptMoment(id, words);
    }
    QFuture<void> addTag(int64_t id, const QString& tag) override;
    QFuture<void> removeTag(int64_t id, const QString& tag) override;
    QFuture<void> setNote(int64_t id, const QString& note) override;

private:
    CatalogStore& store_;
    DriveCare care_;
};

} // namespace qm
