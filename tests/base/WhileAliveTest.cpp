/*
 * Exercises whileAlive, which ties a future's continuation to the life of a QObject, with
 * appContext as the context it runs in. The tests attach continuations, finish the promise, in
 * places from a worker thread, and then pump the main thread's events through settle, because a
 * queued continuation can't run before that. When the object is gone, its callback is skipped but
 * the future still finishes with a default value.
 */
#include "WhileAlive.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace qm;

namespace {

// Lets the main thread's queued calls run until `future` has finished.
template <typename T> void settle(const QFuture<T>& future)
{
    // The pass count bounds the wait, so a future that never finishes ends the loop after 1000
    // passes instead of hanging the test.
    for (int i = 0; i < 1000 && !future.isFinished(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

} // namespace

TEST(WhileAlive, RunsOnTheMainThreadWithTheResultWhileTheObjectLives)
{
    QObject owner;
    QPromise<int> promise;
    QFuture<int> source = promise.future();
    promise.start();
    QThread* ranOn = nullptr;
    QFuture<int> doubled = source.then(appContext(), whileAlive(&owner, [&](int v) {
        ranOn = QThread::currentThread();
        return v * 2;
    }));
    std::thread worker([&] {
        promise.addResult(21);
        promise.finish();
    });
    worker.join();
    settle(doubled);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(doubled.result(), 42);
}

TEST(WhileAlive, AGoneObjectsContinuationsDoNothingAndGiveADefault)
{
    auto owner = std::make_unique<QObject>();
    QPromise<int> promise;
    QFuture<int> source = promise.future();
    promise.start();
    bool ran = false;
    bool failedRan = false;
    QFuture<int> chained = source
                               .then(appContext(),
                                   whileAlive(owner.get(),
                                       [&](int v) {
                                           ran = true;
                                           return v;
                                       }))
                               .onFailed(appContext(), whileAlive(owner.get(), [&] {
                                   failedRan = true;
                                   return -1;
                               }));
    // Both continuations are already attached when their object goes, and the promise finishes
    // only afterwards.
    owner.reset();
    std::thread worker([&] {
        promise.addResult(7);
        promise.finish();
    });
    worker.join();
    settle(chained);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(failedRan);
    // The skipped callback yields int's default, 0, and not the 7 that the source delivered.
    EXPECT_EQ(chained.result(), 0);

    // A failure reaches the failure handler only while its object lives.
    auto second = std::make_unique<QObject>();
    QPromise<int> failing;
    failing.start();
    QFuture<int> handled
        = failing.future()
              .then(appContext(), whileAlive(second.get(), [](int v) { return v; }))
              .onFailed(appContext(), whileAlive(second.get(), [](const std::exception&) { return -1; }));
    // The exception passes over the then step and reaches onFailed, whose object still lives, so
    // -1 comes out.
    failing.setException(std::make_exception_ptr(std::runtime_error("no")));
    failing.finish();
    settle(handled);
    EXPECT_EQ(handled.result(), -1);
}

// Futures finished on a worker thread while their objects are destroyed on
// the main thread: only the continuations of the objects kept run.
TEST(WhileAlive, ObjectsDestroyedAsTheirFuturesFinish)
{
    int ran = 0;
    for (int round = 0; round < 500; ++round) {
        auto owner = std::make_unique<QObject>();
        QPromise<void> promise;
        promise.start();
        QFuture<void> done = promise.future().then(appContext(), whileAlive(owner.get(), [&] { ++ran; }));
        std::thread worker([&] { promise.finish(); });
        // Even rounds keep the owner; odd ones destroy it while the worker may be finishing the
        // promise. That makes 250 runs out of 500 rounds.
        const bool keep = round % 2 == 0;
        if (!keep)
            owner.reset();
        worker.join();
        settle(done);
    }
    EXPECT_EQ(ran, 250) << "each kept object's continuation ran once, no other one did";
}
