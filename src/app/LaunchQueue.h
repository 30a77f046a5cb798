#pragma once
// What the application is asked to open (its own arguments, and whatever a
// later launch hands over) waits here until AppState exists and the drive
// monitor has published its first list, since routing a path needs to know
// its volume. Then each item is routed in arrival order: a path or a file
// URL is dropped as a one-element list, any other URL goes to the URL
// routes, and an empty hand-over means "show yourself".
//
// Main thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace qm {

class AppState;

class LaunchQueue : public QObject {
    Q_OBJECT
public:
    explicit LaunchQueue(QObject* parent = nullptr);

    // One hand-over (a launch's items, in order).
    void add(const QStringList& items);
    // Routing may begin once the monitor has published.
    void attach(AppState& state);

signals:
    // Each item as it is routed; an empty text for a "show yourself".
    void routed(const QString& item);

private:
    void drain();

    QPointer<AppState> state_;
    bool ready_ = false;
    QList<QStringList> pending_;
};

} // namespace qm
