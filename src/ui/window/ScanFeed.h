#pragma once
// The list of scans the source list shows: the scan coordinator's list in the
// running program. The rows and the panel read it through this narrow face
// so that a test can hand them scans of its own making; pausing, resuming
// and cancelling always go to the coordinator itself, which acts on any
// scan record it is given.
#include <QList>
#include <QObject>

namespace qm {

class ActiveScan;
class ScanCoordinator;

class ScanFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Queued, running, paused and kept ended scans, oldest first.
    virtual QList<ActiveScan*> scans() const = 0;
    // Drops the ended scans from the list.
    virtual void clearFinished() = 0;

signals:
    // Scans were added or removed (not: one of them changed).
    void scansChanged();
};

// The coordinator's own list.
class CoordinatorFeed final : public ScanFeed {
    Q_OBJECT
public:
    explicit CoordinatorFeed(ScanCoordinator& coordinator, QObject* parent = nullptr);
    QList<ActiveScan*> scans() const override;
    void clearFinished() override;

private:
    ScanCoordinator& coordinator_;
};

} // namespace qm
