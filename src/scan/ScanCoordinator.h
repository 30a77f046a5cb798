#pragma once
// The one queue of scans of the running program. Scans are started while
// fewer than the configured number run; each gets its scan number and a
// registry scan record, runs on a thread of its own (at a lower CPU and I/O
// priority, lowest for low-priority scans), and its progress comes back to the
// main thread through one queued channel, so the final report always
// arrives after every earlier one. At the end the outcome goes into the
// registry and to `onFinished`. The last six ended scans are kept for the
// views.
//
// A volume is never scanned twice at once: two walks of one volume would
// each mark the other's rows removed. A request identical to a queued or
// running scan (same volume, subpath and options) joins that scan (its
// clean-up runs when that scan ends); any other request for the volume, and
// one for a volume whose scan was told to stop but is still winding down,
// is queued and starts once the scans of that volume ahead of it have ended.
//
// Main thread only. Destroying the coordinator cancels the scans still
// running and waits for their threads.
#include "ActiveScan.h"
#include "CatalogStore.h"
#include "ScanRunner.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <map>
#include <thread>

namespace qm {

class Device;
class RegistryStore;
class ScanRecord;
class VolumeRecord;

class ScanCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr int keptEndedScans = 6;
    static constexpr const char* deviceGoneText = "Device no longer exists";

    ScanCoordinator(CatalogStore& store, RegistryStore& context, QObject* parent = nullptr);
    ~ScanCoordinator() override;

    // Every queued, running, paused and kept ended scan, in enqueue order.
    const QList<ActiveScan*>& scans() const { return scans_; }
    int64_t runningCount() const { return runningCount_; }

    // The new scan, or the live scan that this identical request joined.
    ActiveScan* enqueue(const Device& device, const VolumeRecord& volume, const QString& mountPath,
                        const QString& subpath, const ScanOptions& options, bool automatic,
                        std::function<void()> cleanup = {});
    // The first running or paused scan.
    ActiveScan* current() const;
    // The live scan of the same volume that a queued scan waits for, if any.
    ActiveScan* scanAhead(const ActiveScan* scan) const;
    void clearFinished();
    void cancel(ActiveScan* scan);
    void pause(ActiveScan* scan);
    void resume(ActiveScan* scan);

    // Asked at every start attempt; a limit below 1 counts as 1.
    std::function<int64_t()> maxConcurrent = [] { return int64_t(1); };
    // After a scan's outcome is saved in the registry.
    std::function<void(ActiveScan*, const ScanSummary&)> onFinished;
    // What every runner is given (capture, free-space check, disk images).
    ScanEnvironment runnerEnvironment;

signals:
    // The list of scans changed (added, removed).
    void scansChanged();

private:
    void pump();
    void run(QPointer<ActiveScan> scan);
    void runnerDone(const QUuid& scanID, const ScanSummary& summary);
    // A scan that could not start (its capture is missing): ends it failed.
    void runnerRefused(const QUuid& scanID, const QString& message);
    void endOfRun();
    void progressHop(const QUuid& scanID, const ScanProgress& progress);
    ActiveScan* scanWithID(const QUuid& id) const;
    // The queued, running or paused scan of a volume, of that subpath and
    // with those options, that has not been told to stop: a new request
    // like it joins it.
    ActiveScan* joinableScanOf(const QUuid& volumeID, const QString& subpath, const ScanOptions& options) const;
    // Whether a scan of the volume has been started and not yet ended.
    bool volumeBusy(const QUuid& volumeID) const;
    Device* fetchDevice(const QUuid& id) const;

    CatalogStore& store_;
    RegistryStore& context_;
    QList<ActiveScan*> scans_;
    int64_t runningCount_ = 0;
    QHash<QUuid, QPointer<ScanRecord>> records_; // by scan id, while running
    std::map<QUuid, std::thread> threads_;       // by scan id, while running
};

} // namespace qm
