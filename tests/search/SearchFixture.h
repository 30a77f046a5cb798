#pragma once
// A catalog in a temporary folder, filled through the real item writer, with
// the search operations on it, plus the small builders the search tests
// share: item records, requests, a meaning lookup that answers what a test
// tells it, and a gate function that makes a search statement slow on
// demand so that a newer search can meet it while it runs.
#include "CatalogSearch.h"
#include "CatalogStore.h"
#include "ItemRecord.h"
#include "SearchRequest.h"
#include "SemanticLookup.h"
#include "TempDir.h"

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

struct sqlite3_context;
struct sqlite3_value;

inline std::string lines(const QStringList& l)
{
    return l.join(QLatin1Char(10)).toStdString();
}

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qm::test {

inline const QString kDevice = QStringLiteral("11111111-1111-4111-8111-111111111111");
inline const QString kOtherDevice = QStringLiteral("33333333-3333-4333-8333-333333333333");
inline const QString kVolume = QStringLiteral("22222222-2222-4222-8222-222222222222");

inline QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc());
}

// A file at `path` on the test volume; the kind follows the extension.
ItemRecord fileRecord(const QString& path, int64_t size = 10, const QString& device = kDevice);
ItemRecord folderRecord(const QString& path, const QString& device = kDevice);

// A request as the results list would make it, with fixed time and zone.
SearchRequest request(const QString& text, SearchOptions options = {});

// Answers every lookup with the hits it was given and remembers the last
// call; optionally holds each call until released.
class FakeSemanticLookup : public SemanticLookup {
public:
    QList<SemanticHit> hits;
    std::atomic<int> calls{0};
    QString lastText;
    std::optional<std::set<QString>> lastDevices;
    int lastK = 0;
    float lastMinScore = 0;

    void holdCalls();
    void release();
    // True once a call is waiting in holdCalls() mode.
    bool waiting() const { return waiting_.load(); }

    QList<SemanticHit> semanticTopK(const QString& text, const std::optional<std::set<QString>>& deviceIDs, int k,
                                    float minScore) override;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool hold_ = false;
    std::atomic<bool> waiting_{false};
};

struct SearchFixture {
    TempDir dir;
    std::unique_ptr<CatalogStore> store = std::make_unique<CatalogStore>(dir.path());
    std::shared_ptr<FakeSemanticLookup> semantic = std::make_shared<FakeSemanticLookup>();
    std::unique_ptr<CatalogSearch> search = std::make_unique<CatalogSearch>(*store, semantic);
    int64_t scanNo = 1;

    ~SearchFixture();

    void insert(const QList<ItemRecord>& records);
    int64_t idOf(const QString& path, const QString& device = kDevice);
    int64_t scalar(const QString& sql, const SQLiteConnection::Params& params = {});
    void exec(const QString& sql);
};

// gate(x) on the search connection: true for every row, and slow once armed
// (a short sleep per row), so that the statement calling it can be
// overtaken. `entered` tells that an armed statement is stepping.
class SlowGate {
public:
    explicit SlowGate(CatalogStore& store);
    ~SlowGate();
    void arm(int microsPerRow) { micros_ = microsPerRow; }
    bool entered() const { return entered_.load(); }
    int calls() const { return calls_.load(); }
    // The extra condition that calls it.
    static QString condition() { return QStringLiteral("qm_gate(i.id)=1"); }

private:
    static void call(::sqlite3_context* ctx, int argc, ::sqlite3_value** argv);
    CatalogStore& store_;
    std::atomic<int> micros_{0};
    std::atomic<bool> entered_{false};
    std::atomic<int> calls_{0};
};

// Every SQL text the search connection (or the queue given) starts, for
// tests that check which statements ran.
class StatementLog {
public:
    explicit StatementLog(CatalogStore& store);
    explicit StatementLog(DBQueue& queue);
    ~StatementLog();
    QStringList take();
    int countOf(const QString& prefix);

private:
    static int trace(unsigned type, void* ctx, void* p, void* x);
    DBQueue& queue_;
    std::mutex mutex_;
    QStringList sql_;
};

} // namespace qm::test
