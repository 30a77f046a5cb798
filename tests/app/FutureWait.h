#pragma once
// Turns the event loop until a future chained on the main thread has ended.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>

namespace qm::test {

template <class T>
bool waitForFuture(const QFuture<T>& future, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.isFinished();
}

template <class F>
bool turnUntil(F&& done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace qm::test
