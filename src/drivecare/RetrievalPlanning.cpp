// The retrieval plan of the wanted list. The wanted ids go in as one JSON
// array, so a long list never meets SQLite's limit on bound parameters and
// one cached statement serves every length.
#include "DriveCare.h"

#include "SQLiteConnection.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <optional>

namespace qm {

namespace {

struct Hit {
    int64_t id = 0;
    QString device;
    int64_t size = 0;
    std::optional<QString> hash;
};

RetrievalPlan::DeviceMeta metaFor(const QHash<QString, RetrievalPlan::DeviceMeta>& meta, const QString& device)
{
    const auto it = meta.constFind(device);
    return it != meta.constEnd() ? *it : RetrievalPlan::DeviceMeta{device, QString(), false};
}

} // namespace

QFuture<RetrievalPlan> DriveCare::retrievalPlan(const QList<int64_t>& itemIDs,
                                                const QHash<QString, RetrievalPlan::DeviceMeta>& deviceMeta) const
{
    if (itemIDs.isEmpty())
        return QtFuture::makeReadyFuture(RetrievalPlan{});
    return store_.browseQ().run([=](SQLiteConnection& c) { return retrievalPlanOn(c, itemIDs, deviceMeta); });
}

RetrievalPlan DriveCare::retrievalPlanOn(SQLiteConnection& c, const QList<int64_t>& itemIDs,
                                         const QHash<QString, RetrievalPlan::DeviceMeta>& deviceMeta)
{
    if (itemIDs.isEmpty())
        return {};
    QJsonArray ids;
    for (const int64_t id : itemIDs)
        ids.append(qint64(id));
    QList<Hit> hits;
    QList<std::pair<qsizetype, std::pair<QString, QString>>> folders; // hit, (volume, path)
    c.query(QStringLiteral("SELECT i.id, i.device_id, i.size, i.hash, i.is_dir, i.volume_id, i.path FROM items i\n"
                           "WHERE i.id IN (SELECT value FROM json_each(?)) AND i.deleted=0"),
            {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))},
            [&](SQLiteConnection::Statement& r) {
                if (r.int64(4) != 0)
                    folders.append({hits.size(), {r.text(5), r.text(6)}});
                hits.append({r.int64(0), r.text(1), r.int64(2), r.optText(3)});
            });
    // A folder is fetched with everything in it: its bytes are those of the
    // present files below it (archive members take no room of their own);
    // one with nothing catalogued below keeps its own figure.
    for (const auto& [at, where] : folders) {
        c.query(QStringLiteral("SELECT COALESCE(SUM(size),0) FROM items\n"
                               "WHERE device_id=? AND volume_id=? AND path>? AND path<? AND deleted=0 AND is_dir=0 "
                               "AND in_archive=0"),
                {hits[at].device, where.first, where.second + QLatin1Char('/'), where.second + QLatin1Char('0')},
                [&](SQLiteConnection::Statement& r) {
                    if (r.int64(0) > 0)
                        hits[at].size = r.int64(0);
                });
    }
    // By id, so the steps and the names a long stop lists come out the same
    // from one run to the next.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.id < b.id; });

    QList<RetrievalStep> steps;
    QHash<QString, qsizetype> stepAt;
    QHash<int64_t, int64_t> itemBytes;
    QList<QStringList> labelsMet; // per step, before sorting
    for (const Hit& h : hits) {
        auto at = stepAt.constFind(h.device);
        if (at == stepAt.constEnd()) {
            at = stepAt.insert(h.device, steps.size());
            const RetrievalPlan::DeviceMeta meta = metaFor(deviceMeta, h.device);
            RetrievalStep s;
            s.deviceID = h.device;
            s.label = meta.label;
            s.location = meta.location;
            s.online = meta.online;
            steps.append(std::move(s));
            labelsMet.append(QStringList());
        }
        RetrievalStep& s = steps[*at];
        ++s.itemCount;
        s.totalBytes += h.size;
        itemBytes.insert(h.id, h.size);
        s.itemIDs.append(h.id);
        if (!h.hash || h.hash->isEmpty())
            continue;
        c.query(QStringLiteral("SELECT DISTINCT device_id FROM items\n"
                               "WHERE hash=? AND deleted=0 AND device_id!=? LIMIT 8"),
                {*h.hash, h.device}, [&](SQLiteConnection::Statement& r) {
                    labelsMet[*at].append(metaFor(deviceMeta, r.text(0)).label);
                });
    }
    for (qsizetype k = 0; k < steps.size(); ++k)
        steps[k].alternates = sortedAlternates(labelsMet[k]);

    std::stable_sort(steps.begin(), steps.end(), [](const RetrievalStep& a, const RetrievalStep& b) {
        if (a.online != b.online)
            return a.online;
        if (a.itemCount != b.itemCount)
            return a.itemCount > b.itemCount;
        return a.totalBytes > b.totalBytes;
    });
    RetrievalPlan plan;
    plan.steps = std::move(steps);
    plan.itemBytes = std::move(itemBytes);
    for (const RetrievalStep& s : plan.steps) {
        plan.totalItems += s.itemCount;
        plan.totalBytes += s.totalBytes;
    }
    return plan;
}

} // namespace qm
