#pragma once
// Runs a follow-up on the context object's thread once a future has ended.
// A watcher rather than a continuation: it reports a future that has already
// finished as reliably as one still running. The follow-up is dropped when
// the context is gone by then.
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

namespace qm {

template <class T, class F>
void whenFinished(const QFuture<T>& future, QObject* context, F&& followUp)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, followUp = std::forward<F>(followUp)]() mutable {
                         watcher->deleteLater();
                         followUp(watcher->future());
                     });
    watcher->setFuture(future);
}

} // namespace qm
