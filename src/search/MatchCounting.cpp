// Match counts for smart folders and the rule builder, the content-index
// figure of the settings, and the one-time numeric backfill.
#include "CatalogSearch.h"

#include "CatalogStore.h"
#include "NumericMetadata.h"
#include "WriteTransaction.h"

#include <QPromise>

namespace qm {

namespace {

constexpr int kBackfillBatch = 2000;

SQLValue optionalValue(const std::optional<int64_t>& v)
{
    return v ? SQLValue(qint64(*v)) : SQLValue();
}

} // namespace

int64_t CatalogSearch::countMatches(const SearchRequest& request)
{
    // Outside any search's ticket: a count never makes a search look
    // superseded, and no search stops it on purpose. Meaning terms are
    // looked up, or searched as words, exactly as a search of the same
    // request does, so a smart folder's count agrees with the list it opens.
    const PreparedQuery prepared = prepare(request, 0);
    const SearchQuery& query = prepared.query;
    const CompileEnvironment& env = prepared.env;
    const BuiltQuery built = SearchQueryBuilder::build(query, request.filters, request.context,
                                                       ResultSort::relevance, true, env, request.extraWhere,
                                                       request.extraParams);
    // A page of one from the accelerator carries the same capped count,
    // when it answers the statement alone (no SQL over its candidates).
    if (const std::shared_ptr<SearchAccelerator> accel = accelerator())
        if (const std::optional<SearchAccelerator::Page> page = accel->page(built, 1, 0, {}, {}))
            return page->total;
    const QString sql = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM ") + built.from
        + QStringLiteral(" WHERE ") + built.whereSQL + QStringLiteral(" LIMIT ") + QString::number(countCap)
        + QLatin1Char(')');
    return store_.browseQ().sync([&](SQLiteConnection& c) {
        int64_t n = 0;
        c.query(sql, built.params, [&](SQLiteConnection::Statement& r) { n = r.int64(0); }, false);
        return n;
    });
}

QFuture<int64_t> CatalogSearch::countMatchesAsync(const SearchRequest& request)
{
    auto promise = std::make_shared<QPromise<int64_t>>();
    QFuture<int64_t> future = promise->future();
    promise->start();
    workers_.start([this, promise, request] {
        try {
            promise->addResult(countMatches(request));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QFuture<CatalogSearch::ContentIndexStats> CatalogSearch::contentIndexStats(const QString& device) const
{
    return store_.browseQ().run([device](SQLiteConnection& c) {
        ContentIndexStats stats;
        stats.indexed = c.scalarInt(
            QStringLiteral("SELECT count(*) FROM items WHERE device_id=? AND content_state IN (1,3) AND deleted=0"),
            {device});
        return stats;
    });
}

int64_t CatalogSearch::backfillNumericMetadata()
{
    const bool due = store_.writer().sync([](SQLiteConnection& c) {
        QStringList values;
        c.query(QStringLiteral("SELECT value FROM meta WHERE key='numeric_backfill_pending'"), {},
                [&](SQLiteConnection::Statement& r) { values.append(r.text(0)); });
        return !values.isEmpty() && values.front() == QLatin1String("1");
    });
    if (!due)
        return 0;

    int64_t lastID = 0;
    int64_t written = 0;
    for (;;) {
        const QList<std::pair<int64_t, QString>> batch = store_.browseQ().sync([lastID](SQLiteConnection& c) {
            QList<std::pair<int64_t, QString>> rows;
            c.query(QStringLiteral("SELECT id, attrs FROM items WHERE attrs IS NOT NULL AND id > ? ORDER BY id LIMIT ")
                        + QString::number(kBackfillBatch),
                    {qint64(lastID)},
                    [&](SQLiteConnection::Statement& r) { rows.append({r.int64(0), r.text(1)}); });
            return rows;
        });
        if (batch.isEmpty())
            break;
        lastID = batch.back().first;
        written += store_.writer().sync([&batch](SQLiteConnection& c) {
            int64_t n = 0;
            inWriteTransaction(c, [&] {
                for (const auto& [id, attrs] : batch) {
                    const NumericMetadata m = NumericMetadata::derive(AttributeGroupsJSON::decode(attrs));
                    if (m.isEmpty())
                        continue;
                    const SQLValue taken =
                        m.taken ? SQLValue(double(m.taken->toMSecsSinceEpoch()) / 1000.0) : SQLValue();
                    const SQLValue duration = m.duration ? SQLValue(*m.duration) : SQLValue();
                    c.run(QStringLiteral("UPDATE items SET taken=?,duration=?,width=?,height=?,bitrate=?,pages=? "
                                         "WHERE id=?"),
                          {taken, duration, optionalValue(m.width), optionalValue(m.height),
                           optionalValue(m.bitrate), optionalValue(m.pages), qint64(id)});
                    ++n;
                }
            });
            return n;
        });
    }
    store_.writer().sync([](SQLiteConnection& c) {
        c.run(QStringLiteral("INSERT OR REPLACE INTO meta(key,value) VALUES('numeric_backfill_pending','0')"));
    });
    return written;
}

} // namespace qm
