/*
 * Checks how DBQueue runs bodies against its connection: sync waits for the result, run returns a
 * future, and both pass exceptions on to the caller. Each test opens its own database in a
 * temporary folder.
 */
#include "DBQueue.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

using namespace qm;

namespace {

std::unique_ptr<DBQueue> makeQueue(const QString& path)
{
    // The queue takes ownership of the connection, so tests reach it just through the bodies they
    // submit.
    return std::make_unique<DBQueue>(std::make_unique<SQLiteConnection>(path), "catalog.test");
}

} // namespace

TEST(DBQueue, SyncReturnsValuesAndRaisesErrors)
{
    test::TempDir dir;
    auto q = makeQueue(dir.file("q.sqlite"));
    q->sync([](SQLiteConnection& c) { c.exec("CREATE TABLE t(a)"); });
    EXPECT_EQ(q->sync([](SQLiteConnection& c) { return c.run("INSERT INTO t VALUES (1)"); }), 1);
    EXPECT_THROW(q->sync([](SQLiteConnection& c) { c.exec("NOT SQL"); }), SQLiteError);
    // The queue stays usable after a body raised.
    EXPECT_EQ(q->sync([](SQLiteConnection& c) { return c.scalarInt("SELECT count(*) FROM t"); }), 1);
}

TEST(DBQueue, RunCompletesOnTheQueueAndContinuesInTheCallersContext)
{
    test::TempDir dir;
    auto q = makeQueue(dir.file("q.sqlite"));
    std::thread::id bodyThread;
    QFuture<int64_t> f = q->run([&](SQLiteConnection& c) {
        bodyThread = std::this_thread::get_id();
        return c.scalarInt("SELECT 6*7");
    });
    QThread* continuedOn = nullptr;
    int64_t got = 0;
    // The context object lives on the test's thread, which is where the continuation has to run,
    // while the body runs on another.
    QObject context;
    f.then(&context, [&](int64_t v) {
        got = v;
        continuedOn = QThread::currentThread();
    });
    ASSERT_TRUE(test::waitUntil([&] { return continuedOn != nullptr; }));
    EXPECT_EQ(got, 42);
    EXPECT_EQ(continuedOn, QCoreApplication::instance()->thread());
    EXPECT_NE(bodyThread, std::this_thread::get_id());
}

TEST(DBQueue, RunCarriesTheBodysException)
{
    test::TempDir dir;
    auto q = makeQueue(dir.file("q.sqlite"));
    QFuture<void> f = q->run([](SQLiteConnection& c) { c.exec("BROKEN"); });
    try {
        // Waiting on a QFuture rethrows the exception stored in it.
        f.waitForFinished();
        FAIL() << "no exception";
    } catch (const SQLiteError& e) {
        EXPECT_TRUE(e.message().endsWith(" in: BROKEN"));
    }
}

TEST(DBQueue, BodiesRunInSubmissionOrder)
{
    test::TempDir dir;
    auto q = makeQueue(dir.file("q.sqlite"));
    std::vector<int> order;
    QList<QFuture<void>> futures;
    for (int i = 0; i < 50; ++i)
        futures << q->run([&order, i](SQLiteConnection&) { order.push_back(i); });
    // An empty body queued behind the other fifty acts as a barrier: once it returns, they have
    // all run and the vector can be read without a lock.
    q->sync([](SQLiteConnection&) {});
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(DBQueue, SyncFromItsOwnQueueFailsLoudlyInsteadOfDeadlocking)
{
    test::TempDir dir;
    auto q = makeQueue(dir.file("q.sqlite"));
    bool threw = false;
    q->sync([&](SQLiteConnection&) {
        try {
            // The outer body occupies the queue, so an inner sync that waited for its turn would
            // never get it.
            q->sync([](SQLiteConnection&) {});
        } catch (const std::logic_error&) {
            threw = true;
        }
    });
    EXPECT_TRUE(threw);
}
