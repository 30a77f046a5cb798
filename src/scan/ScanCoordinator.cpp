/*
 * Moves a scan from a request to its recorded outcome. enqueue() lists it; pump() takes a slot for
 * it and posts run(), which writes the registry record and starts the thread; the thread posts
 * back to runnerDone() or runnerRefused(), and both close with endOfRun(), which frees the slot
 * and pumps again. runningCount_ rises in pump() and falls in endOfRun(), so a path out of run()
 * that starts no thread must call endOfRun() itself. The thread works on copies and reports
 * through queued calls, so the lists and maps here need no lock.
 */
#include "ScanCoordinator.h"

#include "Device.h"
#include "DeviceKind.h"
#include "RegistryStore.h"
#include "ScanRecord.h"
#include "SQLiteError.h"
#include "VolumeRecord.h"

#include <QDir>
#include <QMetaObject>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm {

namespace {

// Scans read disks for a long time: they yield the processor and the disk to
// the interface and to the user's own programs, and a low-priority scan
// (what the schedule asks for by default) yields the disk entirely.
void lowerThreadPriority(bool lowPriority)
{
    // Linux keeps the nice value per thread, so passing the thread id slows this scan and leaves
    // the interface's thread alone.
    const pid_t tid = pid_t(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, id_t(tid), lowPriority ? 10 : 5);
    constexpr int ioprioClassShift = 13;
    constexpr int ioprioClassBestEffort = 2;
    constexpr int ioprioClassIdle = 3;
    constexpr int ioprioWhoProcess = 1;
    // The class sits above bit 13 and the level below it: idle gives 3 << 13 = 24576, best effort
    // at level 6 gives 16384 + 6 = 16390. Level 7 would be the lowest of its class.
    const int prio = lowPriority ? (ioprioClassIdle << ioprioClassShift) : ((ioprioClassBestEffort << ioprioClassShift) | 6);
    ::syscall(SYS_ioprio_set, ioprioWhoProcess, tid, prio);
}

} // namespace

ScanCoordinator::ScanCoordinator(CatalogStore& store, RegistryStore& context, QObject* parent)
    : QObject(parent), store_(store), context_(context)
{
}

ScanCoordinator::~ScanCoordinator()
{
    // Every scan is told to stop before the first join, so the threads wind down together rather
    // than one after another.
    for (ActiveScan* scan : scans_)
        scan->control()->cancel();
    // The threads use store_ and post to this object, so they must end before it does. Calls they
    // have posted but that have not run are discarded by Qt with the object.
    for (auto& [id, thread] : threads_)
        if (thread.joinable())
            thread.join();
}

ActiveScan* ScanCoordinator::enqueue(const Device& device, const VolumeRecord& volume, const QString& mountPath,
                                     const QString& subpath, const ScanOptions& options, bool automatic,
                                     std::function<void()> cleanup)
{
    // A joined request hands over its clean-up alone; its mount path and `automatic` flag are
    // dropped in favour of the live scan's.
    if (ActiveScan* live = joinableScanOf(volume.id(), subpath, options)) {
        live->addCleanup(std::move(cleanup));
        return live;
    }
    auto* scan = new ActiveScan(device.id(), volume.id(), device.label(), mountPath, subpath, options, automatic,
                                std::move(cleanup), this);
    scans_.append(scan);
    emit scansChanged();
    pump();
    return scan;
}

ActiveScan* ScanCoordinator::current() const
{
    for (ActiveScan* s : scans_)
        if (s->state().kind == ActiveScan::State::Case::running || s->state().kind == ActiveScan::State::Case::paused)
            return s;
    return nullptr;
}

void ScanCoordinator::clearFinished()
{
    bool removed = false;
    // Walks backwards so that a removal shifts only entries already visited: taking out index 2
    // leaves 0 and 1 in place.
    for (qsizetype i = scans_.size() - 1; i >= 0; --i) {
        if (scans_[i]->state().isEnded()) {
            scans_[i]->deleteLater();
            scans_.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        emit scansChanged();
}

void ScanCoordinator::cancel(ActiveScan* scan)
{
    if (!scan)
        return;
    scan->control()->cancel();
    // A queued scan has no thread to report its end, so it is ended here. It held no slot, so
    // endOfRun() must not be called. A started scan keeps its state until runnerDone().
    if (scan->state().kind == ActiveScan::State::Case::queued) {
        scan->setState(ActiveScan::State::finished(ScanStatus::cancelled));
        scan->runCleanup();
    }
}

void ScanCoordinator::pause(ActiveScan* scan)
{
    if (!scan)
        return;
    scan->control()->setPaused(true);
    // A queued scan just keeps the flag: it can still be started, and run() then shows it as
    // paused. A paused scan keeps its slot, so pausing lets no other scan start.
    if (scan->state().kind == ActiveScan::State::Case::running)
        scan->setState(ActiveScan::State::paused());
}

void ScanCoordinator::resume(ActiveScan* scan)
{
    if (!scan)
        return;
    scan->control()->setPaused(false);
    if (scan->state().kind == ActiveScan::State::Case::paused)
        scan->setState(ActiveScan::State::running());
}

void ScanCoordinator::pump()
{
    for (;;) {
        const int64_t limit = std::max<int64_t>(1, maxConcurrent ? maxConcurrent() : 1);
        if (runningCount_ >= limit)
            return;
        ActiveScan* next = nullptr;
        // Takes the first startable scan, not simply the first queued one. With a limit of 2 and A
        // and B queued on one volume and C on another, A starts, B is passed over and C starts; B
        // waits for a later pump().
        for (ActiveScan* s : scans_) {
            if (s->state().kind == ActiveScan::State::Case::queued && !volumeBusy(s->volumeID())) {
                next = s;
                break;
            }
        }
        if (!next)
            return;
        // The slot and the state are taken before run() is posted: the next pass of this loop
        // relies on both to respect the limit and to not pick the same scan or volume again.
        ++runningCount_;
        next->setState(ActiveScan::State::running());
        // Posted rather than called, so enqueue() returns the scan before run() can fail it. The
        // scan may be deleted before the call arrives, hence the QPointer.
        QMetaObject::invokeMethod(this, [this, scan = QPointer<ActiveScan>(next)] { run(scan); },
                                  Qt::QueuedConnection);
    }
}

Device* ScanCoordinator::fetchDevice(const QUuid& id) const
{
    // Looked up again at each use, since the device may be deleted while its scan waits or runs;
    // callers must handle null.
    const QList<Device*> found =
        context_.fetch<Device>([&](const Device& d) { return d.id() == id && !d.isDeleted(); }, {}, 1);
    return found.isEmpty() ? nullptr : found.first();
}

void ScanCoordinator::run(QPointer<ActiveScan> scan)
{
    // The slot was taken in pump(), so it is given back even with no scan left; otherwise a limit
    // of 1 would block the queue for good.
    if (!scan) {
        endOfRun();
        return;
    }
    Device* device = fetchDevice(scan->deviceID());
    if (!device) {
        scan->setState(ActiveScan::State::failed(QString::fromUtf8(deviceGoneText)));
        // Clean-up comes before endOfRun(), which may drop this scan from the list and start the
        // next one.
        scan->runCleanup();
        endOfRun();
        return;
    }
    const QString deviceID = device->idText();
    int64_t scanNo = 0;
    try {
        // Drawn before the registry record is made, so a failure here leaves no record behind.
        scanNo = store_.newScanNo(deviceID);
    } catch (const SQLiteError& e) {
        scan->setState(ActiveScan::State::failed(e.description()));
        scan->runCleanup();
        endOfRun();
        return;
    } catch (const std::exception& e) {
        scan->setState(ActiveScan::State::failed(QString::fromLocal8Bit(e.what())));
        scan->runCleanup();
        endOfRun();
        return;
    }

    // Mount path "/media/disk" with subpath "a//b/" gives "/media/disk/a/b". This joined path is
    // for the record; the job gets the two parts separately.
    const QString rootPath =
        scan->subpath().isEmpty() ? scan->mountPath() : QDir::cleanPath(scan->mountPath() + QLatin1Char('/') + scan->subpath());
    auto* record = new ScanRecord(scanNo, rootPath);
    record->setOptionsSummary(scan->options().summary());
    record->setDevice(device);
    context_.insert(record);
    context_.save();
    records_.insert(scan->id(), record);

    // pump() has already set running; this applies a pause asked for while the scan was still
    // queued.
    scan->setState(scan->control()->paused() ? ActiveScan::State::paused() : ActiveScan::State::running());
    scan->setProgress(ScanProgress::fresh());

    ScanJob job;
    job.deviceID = deviceID;
    job.volumeID = RegistryRecord::uuidText(scan->volumeID());
    job.rootURL = QUrl::fromLocalFile(scan->mountPath());
    job.subpath = scan->subpath();
    job.options = scan->options();
    job.scanNo = scanNo;

    // The thread gets copies and the shared control, not the ActiveScan, which belongs to the main
    // thread. A later change to runnerEnvironment affects only scans started after it.
    const QUuid id = scan->id();
    const bool lowPriority = scan->options().lowPriority;
    const ScanControlPtr control = scan->control();
    const ScanEnvironment env = runnerEnvironment;
    QPointer<ScanCoordinator> self(this);
    CatalogStore* store = &store_;
    threads_.emplace(id, std::thread([self, store, job, control, env, id, lowPriority] {
        lowerThreadPriority(lowPriority);
        auto onProgress = [self, id](const ScanProgress& p) {
            QMetaObject::invokeMethod(self.data(), [self, id, p] {
                if (self)
                    self->progressHop(id, p);
            }, Qt::QueuedConnection);
        };
        // The readers are taken here, off the main thread, the first time a
        // scan needs them. A scan that would read files' contents without
        // them fails before it writes anything.
        ScanEnvironment scanEnv = env;
        if (!scanEnv.capture) {
            scanEnv.capture = FileCapture::standard();
            if (const QString problem = FileCapture::standardUnavailable();
                !problem.isEmpty() && FileCapture::needsReaders(job.options)) {
                // The thread ends here without a summary, so runnerRefused() must do the closing
                // work that runnerDone() does for a scan that ran.
                QMetaObject::invokeMethod(self.data(), [self, id, problem] {
                    if (self)
                        self->runnerRefused(id, problem);
                }, Qt::QueuedConnection);
                return;
            }
        }
        ScanRunner runner(job, *store, control, onProgress, ScanRunner::defaultBatchSize, scanEnv);
        const ScanSummary summary = runner.run();
        QMetaObject::invokeMethod(self.data(), [self, id, summary] {
            if (self)
                self->runnerDone(id, summary);
        }, Qt::QueuedConnection);
    }));
}

void ScanCoordinator::runnerDone(const QUuid& scanID, const ScanSummary& summary)
{
    if (auto t = threads_.find(scanID); t != threads_.end()) {
        // Posting the call that led here was the thread's last step, so the wait is short. The
        // join must precede the erase: destroying a joinable std::thread terminates the program.
        if (t->second.joinable())
            t->second.join();
        threads_.erase(t);
    }
    QPointer<ScanRecord> record = records_.take(scanID);
    ActiveScan* scan = scanWithID(scanID);
    if (scan) {
        scan->runCleanup();
        // Summary and errors are set before the state, so whoever reacts to the finished state
        // finds them in place.
        scan->setSummary(summary);
        scan->setErrors(summary.errors);
        scan->setState(ActiveScan::State::finished(summary.status));
    }
    if (record)
        record->recordEnd(summary);

    Device* device = scan ? fetchDevice(scan->deviceID()) : nullptr;
    if (device) {
        // A cancelled scan counts as a visit to the device too; any other outcome leaves the
        // earlier date.
        if (summary.status == ScanStatus::completed || summary.status == ScanStatus::cancelled)
            device->setLastScanned(RegistryRecord::now());
        if (summary.detectedTimeMachine)
            device->setKindRaw(DeviceKinds::toRaw(DeviceKind::timeMachine));
        // The totals come from the catalog for the whole device, not from this scan's summary. If
        // the query throws, the old totals stay and the outcome is still saved.
        try {
            const CatalogStore::DeviceTotals totals = store_.stats(device->idText());
            device->setItemCount(totals.count);
            device->setTotalBytes(totals.bytes);
        } catch (const std::exception&) {
        }
    }
    context_.save();
    // The slot is still taken during this call: with a limit of 1, a scan enqueued by the handler
    // stays queued until endOfRun().
    if (scan && onFinished)
        onFinished(scan, summary);
    endOfRun();
}

void ScanCoordinator::runnerRefused(const QUuid& scanID, const QString& message)
{
    if (auto t = threads_.find(scanID); t != threads_.end()) {
        if (t->second.joinable())
            t->second.join();
        threads_.erase(t);
    }
    // Nothing was scanned: no record of the scan is kept.
    if (QPointer<ScanRecord> record = records_.take(scanID)) {
        context_.remove(record);
        context_.save();
    }
    if (ActiveScan* scan = scanWithID(scanID)) {
        scan->runCleanup();
        scan->setState(ActiveScan::State::failed(message));
    }
    endOfRun();
}

void ScanCoordinator::endOfRun()
{
    --runningCount_;
    QList<ActiveScan*> ended;
    // Gathered in enqueue order, so the earliest requests go first: with 8 ended scans, 8 - 6 = 2
    // are dropped, ended[0] and ended[1]. Queued scans that were cancelled count as well.
    for (ActiveScan* s : scans_)
        if (s->state().isEnded())
            ended << s;
    if (ended.size() > keptEndedScans) {
        const qsizetype drop = ended.size() - keptEndedScans;
        for (qsizetype i = 0; i < drop; ++i) {
            scans_.removeOne(ended[i]);
            ended[i]->deleteLater();
        }
        emit scansChanged();
    }
    // By now the ended scan no longer makes its volume busy, so one waiting for that volume can
    // start.
    pump();
}

void ScanCoordinator::progressHop(const QUuid& scanID, const ScanProgress& progress)
{
    if (ActiveScan* scan = scanWithID(scanID))
        scan->setProgress(progress);
}

ActiveScan* ScanCoordinator::scanWithID(const QUuid& id) const
{
    for (ActiveScan* s : scans_)
        if (s->id() == id)
            return s;
    return nullptr;
}

ActiveScan* ScanCoordinator::joinableScanOf(const QUuid& volumeID, const QString& subpath,
                                            const ScanOptions& options) const
{
    // A cancelled scan stays live until its thread has reported, so the flag is checked as well as
    // the state. Subpaths are compared as text: "docs" and "docs/" do not match.
    for (ActiveScan* s : scans_)
        if (s->volumeID() == volumeID && s->subpath() == subpath && s->options() == options && s->state().isLive()
            && !s->control()->cancelled())
            return s;
    return nullptr;
}

ActiveScan* ScanCoordinator::scanAhead(const ActiveScan* scan) const
{
    if (!scan || scan->state().kind != ActiveScan::State::Case::queued)
        return nullptr;
    // With A running and B and C queued on one volume, C gets A, and then B once A has ended.
    // Reaching the scan itself means that nothing of its volume is ahead and it waits for a slot
    // alone.
    for (ActiveScan* s : scans_) {
        if (s == scan)
            return nullptr;
        if (s->volumeID() == scan->volumeID() && s->state().isLive())
            return s;
    }
    return nullptr;
}

bool ScanCoordinator::volumeBusy(const QUuid& volumeID) const
{
    using Case = ActiveScan::State::Case;
    // Paused counts as busy because its walk is unfinished. Queued must not count, or a queued
    // scan would block itself in pump().
    for (ActiveScan* s : scans_)
        if (s->volumeID() == volumeID && (s->state().kind == Case::running || s->state().kind == Case::paused))
            return true;
    return false;
}

} // namespace qm
