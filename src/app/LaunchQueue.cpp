/*
 * Holds hand-overs until the drives are known, then routes them in order. Both add and the
 * published signal end in drain, so items may come before or after attach; attach itself must
 * precede the publication it waits for.
 */
#include "LaunchQueue.h"

#include "AppState.h"
#include "SessionInstance.h"

#include <QUrl>

namespace qm {

LaunchQueue::LaunchQueue(QObject* parent) : QObject(parent) {}

void LaunchQueue::add(const QStringList& items)
{
    pending_.append(items);
    drain();
}

void LaunchQueue::attach(AppState& state)
{
    state_ = &state;
    connect(&state, &AppState::drivesPublished, this, [this] {
        ready_ = true;
        drain();
    });
}

void LaunchQueue::drain()
{
    if (!state_ || !ready_)
        return;
    while (!pending_.isEmpty()) {
        // Taken off the list before routing, so a nested add() cannot route it twice.
        const QStringList items = pending_.takeFirst();
        if (items.isEmpty()) {
            emit routed(QString());
            state_->reopen();
            continue;
        }
        for (const QString& item : items) {
            emit routed(item);
            // A slot on `routed` may have destroyed the AppState, which clears the QPointer.
            if (!state_)
                return;
            if (!SessionInstance::isURL(item)) {
                state_->handleDrop({item});
                continue;
            }
            const QUrl url(item);
            if (url.isLocalFile())
                state_->handleDrop({url.toLocalFile()});
            else
                state_->handleURL(url);
        }
    }
}

} // namespace qm
