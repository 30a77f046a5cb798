/*
 * Builds item records and search requests with fixed times, and gives tests ways to hold, slow
 * down and observe searches. Records go in through the store's writer queue, and the helper
 * queries run there too, while the gate and, by default, the statement log attach to the search
 * queue's connection. Both hand SQLite a pointer to themselves and detach in their destructors, so
 * they must be destroyed while the store still exists.
 */
#include "SearchFixture.h"
#include "TestItems.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace qm::test {

ItemRecord fileRecord(const QString& path, int64_t size, const QString& device)
{
    ItemRecord r = itemRecord(device, kVolume, path, ItemKind::other, size);
    r.modified = at(1'700'000'000);
    // Replaces the placeholder kind given above, using the extension held in the finished record.
    r.kind = ItemKinds::classify(r.ext, false, false);
    return r;
}

ItemRecord folderRecord(const QString& path, const QString& device)
{
    ItemRecord r = itemRecord(device, kVolume, path, ItemKind::folder, 0);
    r.modified = at(1'700'000'000);
    return r;
}

SearchRequest request(const QString& text, SearchOptions options)
{
    SearchRequest r;
    r.text = text;
    r.options = options;
    r.calendar.timeZoneID = QStringLiteral("UTC");
    r.calendar.locale = QStringLiteral("en_US");
    // 10,000,000 seconds, about 115.7 days, after the modified time the record builders set.
    r.now = 1'710'000'000;
    return r;
}

void FakeSemanticLookup::holdCalls()
{
    std::lock_guard lock(mutex_);
    hold_ = true;
}

void FakeSemanticLookup::release()
{
    std::lock_guard lock(mutex_);
    hold_ = false;
    cv_.notify_all();
}

QList<SemanticHit> FakeSemanticLookup::semanticTopK(const QString& text,
                                                    const std::optional<std::set<QString>>& deviceIDs, int k,
                                                    float minScore)
{
    std::unique_lock lock(mutex_);
    ++calls;
    lastText = text;
    lastDevices = deviceIDs;
    lastK = k;
    lastMinScore = minScore;
    if (hold_) {
        waiting_ = true;
        // Waiting gives up the mutex, which lets release() take it. Since waiting_ is set under
        // that mutex, a release() that follows waiting() being true cannot slip in before the wait
        // begins.
        cv_.wait(lock, [this] { return !hold_; });
        waiting_ = false;
    }
    return hits.mid(0, k);
}

SearchFixture::~SearchFixture()
{
    // The search operations hold on to the store they were built with, so they go first; the
    // folder outlives both.
    search.reset();
    store.reset();
}

void SearchFixture::insert(const QList<ItemRecord>& records)
{
    // 4,500 records go in as batches of 2000, 2000 and 500; an empty list writes nothing.
    for (qsizetype k = 0; k < records.size(); k += 2000)
        store->writeBatch(records.mid(k, 2000), {}, {}, scanNo, at(1'705'000'000));
}

int64_t SearchFixture::idOf(const QString& path, const QString& device)
{
    return scalar(QStringLiteral("SELECT id FROM items WHERE device_id=? AND path=?"), {device, path});
}

int64_t SearchFixture::scalar(const QString& sql, const SQLiteConnection::Params& params)
{
    return store->writer().sync([&](SQLiteConnection& c) {
        int64_t v = 0;
        // Each row overwrites v, so the last row wins, and no rows gives 0.
        c.query(sql, params, [&](SQLiteConnection::Statement& r) { v = r.int64(0); }, false);
        return v;
    });
}

void SearchFixture::exec(const QString& sql)
{
    store->writer().sync([&](SQLiteConnection& c) { c.exec(sql); });
}

SlowGate::SlowGate(CatalogStore& store) : store_(store)
{
    store_.searchQ().sync([this](SQLiteConnection& c) {
        sqlite3_create_function_v2(c.handle(), "qm_gate", 1, SQLITE_UTF8, this, &SlowGate::call, nullptr, nullptr,
                                   nullptr);
    });
}

SlowGate::~SlowGate()
{
    store_.searchQ().sync([](SQLiteConnection& c) {
        // Null callbacks with the same name, argument count and encoding remove the function, so
        // SQLite keeps no pointer to a destroyed gate.
        sqlite3_create_function_v2(c.handle(), "qm_gate", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
    });
}

void SlowGate::call(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto* self = static_cast<SlowGate*>(sqlite3_user_data(ctx));
    self->calls_.fetch_add(1);
    if (const int micros = self->micros_.load(); micros > 0) {
        self->entered_ = true;
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
    }
    // Being 1 for each row, the condition costs time but filters nothing out.
    sqlite3_result_int(ctx, 1);
}

StatementLog::StatementLog(CatalogStore& store) : StatementLog(store.searchQ()) {}

StatementLog::StatementLog(DBQueue& queue) : queue_(queue)
{
    queue_.sync([this](SQLiteConnection& c) {
        // A connection has one trace callback, so a second log on the same queue replaces the
        // first.
        sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &StatementLog::trace, this);
    });
}

StatementLog::~StatementLog()
{
    queue_.sync([](SQLiteConnection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });
}

int StatementLog::trace(unsigned, void* ctx, void* p, void*)
{
    auto* self = static_cast<StatementLog*>(ctx);
    // This is the text as prepared, with ? placeholders rather than bound values.
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
    std::lock_guard lock(self->mutex_);
    self->sql_.append(QString::fromUtf8(sql ? sql : ""));
    return 0;
}

QStringList StatementLog::take()
{
    std::lock_guard lock(mutex_);
    QStringList out;
    out.swap(sql_);
    return out;
}

int StatementLog::countOf(const QString& prefix)
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const QString& s : sql_)
        if (s.startsWith(prefix))
            ++n;
    return n;
}

} // namespace qm::test
