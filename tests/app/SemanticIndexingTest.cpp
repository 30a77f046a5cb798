// Meaning indexing as the application runs it: which devices take part and
// how, one task at a time with at most one more pass, stopping, clearing
// while a pass writes, and the delayed start after the backfill.
#include "AppCoreFixture.h"
#include "FutureWait.h"

#include "CatalogStore.h"
#include "DeviceScanRules.h"
#include "EmbeddingBackends.h"
#include "SQLiteConnection.h"
#include "SemanticIndexingController.h"
#include "TestItems.h"

#include <QDir>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm {
namespace {

// Embeds every text into a fixed direction, counting the texts and taking
// `delayUs` for each, so a pass lasts long enough to be caught in the middle.
class CountingBackend final : public EmbeddingBackend {
public:
    // SetUp hands this id to setChosenID, and a test compares it with the backend the indexer is
    // given.
    QString id() const override { return QStringLiteral("test.counting.v1"); }
    QString displayName() const override { return id(); }
    int dimension() const override { return 8; }
    QString details() const override { return {}; }
    std::optional<std::vector<float>> embed(const QString& text) const override
    {
        // Counted before the sleep, so a test that sees the number rise knows a text has been
        // taken up but may still be in its delay.
        ++embedded;
        // The delay is read again for each text, which lets a test slow down a pass that is
        // already running.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs.load()));
        std::vector<float> v(8, 0.0f);
        // The hash picks one of the eight axes, so equal texts get equal vectors of length 1. A
        // hash of 19, for example, sets element 3.
        v[size_t(qHash(text)) % 8] = 1.0f;
        return v;
    }
    std::optional<std::vector<float>> embedQuery(const QString& text) const override { return embed(text); }
    // Mutable because embed is const, and atomic because the indexing worker raises it while the
    // test thread reads it.
    mutable std::atomic<int> embedded{0};
    std::atomic<int> delayUs{0};
};

// A gate the fake indexer waits at until the test opens it (or the task is cancelled).
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // The flag is set under the lock, so a waiter cannot check it, miss the notification and sleep
    // on. The gate stays open afterwards, and later waits return at once.
    void release()
    {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
    // True when opened, false when cancelled first.
    bool wait(const std::function<bool()>& isCancelled, bool honourCancel = true)
    {
        // With honourCancel false the wait goes on past a cancel, which lets a test hold a stopped
        // task open for as long as it likes.
        std::unique_lock lock(m);
        while (!open) {
            if (honourCancel && isCancelled())
                return false;
            // Cancelling does not notify the condition variable, so the wait is cut into 5 ms
            // slices to look at isCancelled again.
            cv.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }
};

class SemanticIndexingTest : public test::AppCoreFixture {
protected:
    // The backend registry is reached through static calls and not through the app, so it is reset
    // here and once more in TearDown to keep tests apart.
    void SetUp() override
    {
        EmbeddingBackends::resetForTesting();
        EmbeddingBackends::registerBackend(backend);
        EmbeddingBackends::setChosenID(backend->id());
    }
    void TearDown() override
    {
        // The app goes first, while its backend is still registered.
        state.reset();
        EmbeddingBackends::resetForTesting();
    }
    // The label also forms the identity, so each device in a test needs its own label. The rules
    // are saved at once, before any pass can ask for them.
    Device* device(const QString& label, const QString& rulesJSON = {})
    {
        Device* d = catalogued(label, {QStringLiteral("uuid:") + label}).first;
        d->setRulesJSON(rulesJSON);
        EXPECT_TRUE(app().container().save());
        return d;
    }
    // The running number keeps the paths distinct: a count of 250 writes report 0 to report 249,
    // all in one batch under a new scan number.
    void fill(const Device* d, int count)
    {
        QList<ItemRecord> records;
        for (int i = 0; i < count; ++i)
            records << test::itemRecord(d->idText(), kVolume, QStringLiteral("docs/report %1 about rivers.txt").arg(i));
        CatalogStore& store = app().store();
        store.writeBatch(records, {}, {}, store.newScanNo(d->idText()), QDateTime::currentDateTimeUtc());
    }
    void setDefault(bool on) { defaults.set(QStringLiteral("semanticSearchDefault"), on); }
    // Both must hold: no pass shown as running and no task left in the controller.
    bool idle() { return !app().semanticRunning() && !app().semanticIndexing().hasTask(); }

    static inline const QString kVolume = QStringLiteral("22222222-2222-4222-8222-222222222222");
    // The test keeps its own share of the backend, so it can read the count and change the delay
    // while a pass is using it.
    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>();
};

// An unset value is not the same as false: std::nullopt leaves the choice to the profile or the
// default, while false switches the device off even when the default is on.
QString rules(std::optional<ScanProfile> profile, std::optional<bool> semantic = std::nullopt)
{
    DeviceScanRules r;
    r.profile = profile;
    r.semanticSearch = semantic;
    return r.json();
}

const QString deepRules = rules(ScanProfile::deep);

// An explicit semantic rule beats everything, so a deep device with false stays out although the
// default is on. Without one, a deep profile takes part even with the default off, and the other
// profiles follow the default. Empty rules and text that isn't JSON also follow the default.
TEST_F(SemanticIndexingTest, TheRulesThenTheDefaultThenADeepProfileDecideWhoTakesPart)
{
    struct Case {
        QString rules;
        bool byDefault;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {rules(std::nullopt, false), true, false},       {rules(std::nullopt, true), false, true},
        {QString(), true, true},                          {QString(), false, false},
        {rules(ScanProfile::deep), false, true},          {rules(ScanProfile::quick), false, false},
        {QStringLiteral("not json"), true, true},         {rules(ScanProfile::deep, false), true, false},
        {rules(ScanProfile::standard), true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        setDefault(c.byDefault);
        // The counter gives the devices the labels D0 to D8, so no two cases share an identity.
        Device* d = device(QStringLiteral("D%1").arg(n++), c.rules);
        EXPECT_EQ(app().semanticEnabled(*d), c.enabled) << c.rules.toStdString() << " default " << c.byDefault;
    }
}

// Beta is created before Alpha, so the expected order, Alpha then Beta, can come from the labels
// but not from the order of creation. Gamma opts out by rule and must not appear although the
// default is on.
TEST_F(SemanticIndexingTest, EachTakingPartDeviceIsIndexedInLabelOrderWithPassagesOnlyWhenDeep)
{
    setDefault(true);
    device(QStringLiteral("Beta"));
    const Device* deep = device(QStringLiteral("Alpha"), deepRules);
    const Device* plain = app().findDevice(QStringLiteral("Beta"));
    device(QStringLiteral("Gamma"), rules(std::nullopt, false));
    std::mutex m;
    QList<SemanticIndexingController::Entry> seen;
    // The fake stands in for the real indexing of one device. It captures locals by reference, so
    // the test waits for idle before they go out of scope.
    app().semanticIndexing().setIndexDevice(
        [&](const SemanticIndexingController::Entry& e, const EmbeddingBackend& b, const auto&, const auto&) {
            EXPECT_EQ(b.id(), backend->id());
            // The fake runs off the test thread, hence the lock around the shared list.
            std::lock_guard lock(m);
            seen.append(e);
        });
    app().startSemanticIndexing();
    // Checked before the event loop turns: the running state is set by the start call itself.
    EXPECT_TRUE(app().semanticRunning());
    ASSERT_TRUE(test::turnUntil([&] { return idle(); }));
    // The second value of an entry says whether passages are wanted: true for the deep Alpha,
    // false for Beta.
    EXPECT_EQ(seen, (QList<SemanticIndexingController::Entry>{{deep->idText(), true}, {plain->idText(), false}}));
    EXPECT_TRUE(app().semanticProgress().isEmpty());
}

TEST_F(SemanticIndexingTest, RequestsDuringAPassGiveExactlyOneMorePassOverTheSameDevices)
{
    setDefault(true);
    const Device* first = device(QStringLiteral("First"));
    Gate gate;
    std::atomic<int> calls{0};
    QStringList indexed;
    std::mutex m;
    app().semanticIndexing().setIndexDevice(
        [&](const SemanticIndexingController::Entry& e, const EmbeddingBackend&, const auto& isCancelled, const auto&) {
            // The first call alone waits at the gate, so the second pass runs straight through.
            if (calls++ == 0)
                gate.wait(isCancelled);
            std::lock_guard lock(m);
            indexed << e.deviceID;
        });
    app().startSemanticIndexing();
    // The worker is now inside the first pass, so the requests below are certain to arrive during
    // it.
    ASSERT_TRUE(test::turnUntil([&] { return calls.load() == 1; }));
    // A device added meanwhile waits for the next task.
    device(QStringLiteral("Added"));
    for (int i = 0; i < 3; ++i)
        app().startSemanticIndexing();
    gate.release();
    ASSERT_TRUE(test::turnUntil([&] { return idle(); }));
    // Three requests during the pass collapse into one more: 2 passes, not 4.
    EXPECT_EQ(app().semanticIndexing().passesBegun(), 2);
    // The extra pass goes over the device list taken when the task started, so First appears twice
    // and Added not at all.
    EXPECT_EQ(indexed, (QStringList{first->idText(), first->idText()}));

    // Without a backend (where no built-in one is installed) nothing starts.
    EmbeddingBackends::resetForTesting();
    // After the reset a built-in backend may still be current. A start would then be legitimate,
    // so the check is made only when there is none.
    if (!EmbeddingBackends::current()) {
        app().startSemanticIndexing();
        EXPECT_TRUE(idle());
    }
}

// Two tasks overlap here: the first is stopped but held open at lateEnd, and the second starts
// meanwhile. Neither the late report nor the late end of the first may touch the state of the
// second.
TEST_F(SemanticIndexingTest, StoppingEmptiesTheProgressAtOnceAndALateEndLeavesTheNewerTaskRunning)
{
    setDefault(true);
    device(QStringLiteral("Disk"));
    Gate lateEnd;
    std::atomic<int> calls{0};
    std::atomic<bool> firstReturned{false};
    app().semanticIndexing().setIndexDevice(
        [&](const SemanticIndexingController::Entry&, const EmbeddingBackend&, const auto& isCancelled,
            const auto& progress) {
            const int call = calls++;
            progress(SemanticIndexer::Progress{1, 10});
            while (!isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Reports after the stop must not come back into the progress.
            progress(SemanticIndexer::Progress{2, 10});
            if (call == 0) {
                // The task is already cancelled at this point, so a wait that honoured cancelling
                // would return at once and the end would not be late.
                lateEnd.wait(isCancelled, false);
                firstReturned = true;
            }
        });
    app().startSemanticIndexing();
    ASSERT_TRUE(test::turnUntil([&] { return !app().semanticProgress().isEmpty(); }));
    app().stopSemanticIndexing();
    // No event loop turn lies between the stop and these checks, so the stop call itself has to
    // clear the state.
    EXPECT_TRUE(app().semanticProgress().isEmpty());
    EXPECT_FALSE(app().semanticRunning());
    EXPECT_FALSE(app().semanticIndexing().hasTask());

    // A new task starts while the stopped one has not ended yet.
    app().startSemanticIndexing();
    ASSERT_TRUE(test::turnUntil([&] { return !app().semanticProgress().isEmpty(); }));
    // 1 is the new task's own report; a 2 would be the late report of the stopped one.
    EXPECT_EQ(app().semanticProgress().first().done, 1);
    lateEnd.release();
    ASSERT_TRUE(test::turnUntil([&] { return firstReturned.load(); }));
    // Let the stopped task's end arrive.
    test::turnUntil([] { return false; }, 200);
    EXPECT_TRUE(app().semanticRunning());
    EXPECT_TRUE(app().semanticIndexing().hasTask());
    EXPECT_EQ(app().semanticProgress().first().done, 1);
    // The second call loops until it is cancelled, so it has to be stopped before the test ends.
    app().stopSemanticIndexing();
}

TEST_F(SemanticIndexingTest, ClearingDuringAPassLeavesNoMeaningDataAndStartsNothing)
{
    setDefault(true);
    const Device* d = device(QStringLiteral("Disk"));
    fill(d, 1500);
    // Slow enough to catch: 1500 texts at 200 µs each take at least 0.3 s.
    backend->delayUs = 200;
    app().startSemanticIndexing();
    // The first batch is stored: the file and markers exist mid-pass. Then
    // each text takes long enough that the clear comes while the worker is
    // inside one; the few items it has handled by then are its batch in flight.
    ASSERT_TRUE(test::turnUntil([&] {
        const auto p = app().semanticProgress();
        return !p.isEmpty() && p.first().done >= 200;
    }));
    // At 30 ms a text, the 1300 or so items left would need about 39 s, so the pass cannot finish
    // before the clear.
    backend->delayUs = 30'000;
    // Read after the new delay is set, so every text counted beyond this number sleeps the full 30
    // ms.
    const int reached = backend->embedded.load();
    ASSERT_TRUE(test::turnUntil([&] { return backend->embedded.load() >= reached + 3; }));
    const QString vectors = QDir(folder).filePath(QStringLiteral("Vectors"));
    // Proves that there is something to delete; without it the empty folder checked below would
    // mean nothing.
    EXPECT_FALSE(QDir(vectors).entryList({QStringLiteral("*.vec")}, QDir::Files).isEmpty());

    QSignalSpy revisions(&app(), &AppState::catalogRevisionChanged);
    const qint64 before = app().catalogRevision();
    const QFuture<void> cleared = app().clearSemanticIndex();
    // The pass counts as stopped as soon as the clear is asked for, before its future has
    // finished.
    EXPECT_FALSE(app().semanticRunning());
    ASSERT_TRUE(test::waitForFuture(cleared));
    // Extra turns, so that a late write, a second revision change or an unwanted new pass would
    // show in the checks below.
    test::turnUntil([] { return false; }, 100);

    EXPECT_TRUE(QDir(vectors).entryList({QStringLiteral("*.vec")}, QDir::Files).isEmpty());
    // A separate connection reads the table itself, so the count does not depend on what the app
    // reports.
    SQLiteConnection db(QDir(folder).filePath(QStringLiteral("catalog.sqlite")));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM embeddings")), 0);
    // The whole clear counts as one catalog change: the revision rises by 1 and is signalled once.
    EXPECT_EQ(app().catalogRevision(), before + 1);
    EXPECT_EQ(revisions.count(), 1);
    EXPECT_TRUE(idle());
    EXPECT_EQ(app().semanticIndexing().passesBegun(), 1);
    // Fewer than 1500 texts were embedded, so the pass was cut short and did not run to its end
    // before the delete.
    EXPECT_LT(backend->embedded.load(), 1500);
}

TEST_F(SemanticIndexingTest, AStartAskedForWhileClearingBeginsOnlyAfterTheDelete)
{
    setDefault(true);
    device(QStringLiteral("Disk"));
    std::atomic<int> calls{0};
    app().semanticIndexing().setIndexDevice(
        [&](const SemanticIndexingController::Entry&, const EmbeddingBackend&, const auto& isCancelled, const auto&) {
            // The first call lasts until the clear cancels it; the second returns at once, so the
            // app can become idle.
            if (calls++ == 0)
                while (!isCancelled())
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    app().startSemanticIndexing();
    ASSERT_TRUE(test::turnUntil([&] { return calls.load() == 1; }));
    const qint64 before = app().catalogRevision();
    std::optional<qint64> revisionAtStart;
    // Connected after the first start, so the first change to running seen here is the start that
    // waited for the clear. Later ones don't overwrite the value.
    QObject::connect(&app(), &AppState::semanticRunningChanged, &app(), [&] {
        if (app().semanticRunning() && !revisionAtStart)
            revisionAtStart = app().catalogRevision();
    });
    const QFuture<void> cleared = app().clearSemanticIndex();
    app().startSemanticIndexing();
    EXPECT_FALSE(app().semanticRunning());
    ASSERT_TRUE(test::waitForFuture(cleared));
    // Idle alone could already be true between the clear and the delayed start, so the second call
    // is awaited as well.
    ASSERT_TRUE(test::turnUntil([&] { return calls.load() == 2 && idle(); }));
    // The clear raises the revision by 1, so a start that sees before + 1 came after the delete.
    // An optional left empty, because nothing started, compares unequal and fails too.
    EXPECT_EQ(revisionAtStart, before + 1);
    EXPECT_EQ(app().semanticIndexing().passesBegun(), 2);
}

TEST_F(SemanticIndexingTest, AFullPassEmbedsEveryItemOnceAndTheNextPassNothing)
{
    setDefault(true);
    const Device* d = device(QStringLiteral("Disk"));
    fill(d, 250);
    app().startSemanticIndexing();
    ASSERT_TRUE(test::turnUntil([&] { return idle(); }));
    // The device has no deep profile, so each item gives one text: 250 items, 250 embeddings.
    EXPECT_EQ(backend->embedded.load(), 250);
    SQLiteConnection db(QDir(folder).filePath(QStringLiteral("catalog.sqlite")));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM embeddings")), 250);
    app().startSemanticIndexing();
    ASSERT_TRUE(test::turnUntil([&] { return idle(); }));
    // The count has not moved: the second pass found every item already embedded.
    EXPECT_EQ(backend->embedded.load(), 250);
}

TEST_F(SemanticIndexingTest, MaintenanceBackfillsOnceAtATimeAndIndexesFourSecondsLater)
{
    setDefault(true);
    device(QStringLiteral("Disk"));
    std::atomic<int> indexed{0};
    app().semanticIndexing().setIndexDevice(
        [&](const SemanticIndexingController::Entry&, const EmbeddingBackend&, const auto&, const auto&) { ++indexed; });
    app().startBackgroundSearchMaintenance();
    // Time comes from the test's scheduler, so no real waiting is needed and the limit can be
    // checked to the millisecond: nothing at 3999, running at 4000.
    scheduler->advance(3999);
    EXPECT_FALSE(app().semanticRunning());
    scheduler->advance(1);
    EXPECT_TRUE(app().semanticRunning());
    ASSERT_TRUE(test::turnUntil([&] { return idle(); }));
    EXPECT_EQ(indexed.load(), 1);

    // The catalog's own backfill, started above, is over before ours.
    ASSERT_TRUE(test::turnUntil([&] { return !app().semanticIndexing().backfillRunning(); }));
    Gate gate;
    std::atomic<int> backfills{0};
    const auto backfill = [&] {
        ++backfills;
        // This wait is never cancelled, so the backfill stays running until the gate opens.
        gate.wait([] { return false; });
    };
    app().semanticIndexing().startBackfill(backfill);
    // Asked for while the first is held at the gate, this one is dropped and not queued: the count
    // is still 1 at the end.
    app().semanticIndexing().startBackfill(backfill);
    EXPECT_TRUE(app().semanticIndexing().backfillRunning());
    gate.release();
    ASSERT_TRUE(test::turnUntil([&] { return !app().semanticIndexing().backfillRunning(); }));
    EXPECT_EQ(backfills.load(), 1);
}

TEST_F(SemanticIndexingTest, UnderTheTestHostNothingIsIndexed)
{
    setDefault(true);
    AppState::Options o = options();
    o.testHost = true;
    // The app from the fixture is replaced before the device is made, because device() saves into
    // whichever app is current.
    state = std::make_unique<AppState>(o);
    device(QStringLiteral("Disk"));
    app().startSemanticIndexing();
    app().startBackgroundSearchMaintenance();
    // Well past the four seconds after which maintenance would otherwise start indexing.
    scheduler->advance(5000);
    EXPECT_TRUE(idle());
    // Stronger than being idle, which would also be true after a pass that had already ended.
    EXPECT_EQ(app().semanticIndexing().passesBegun(), 0);
}

} // namespace
} // namespace qm
